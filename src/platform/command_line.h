#pragma once
// The program's command-line arguments as UTF-8 text.
#include <string>
#include <vector>

namespace tf::platform {

// The arguments the program was started with, its own name first. `argc` and `argv` are
// main's: where the system hands the arguments over one by one (Linux) they are taken as
// they are; where it keeps the command line as one UTF-16 text (Windows, whose narrow argv
// is in the ANSI code page) that text is split by the system's rules for quotes and
// backslashes and argv is not read.
std::vector<std::string> command_line_arguments(int argc, const char* const* argv);

}  // namespace tf::platform
