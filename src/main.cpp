/*
 * Passes the command line to tf::app_main, whose result is the exit code.
 */
#include "gui/app_main.h"

int main(int argc, char** argv) { return tf::app_main(argc, argv); }
