/*
 * Supplies argument lists for a process that ends at once and one that sleeps ten minutes.
 */
#include "support/exited_process.h"

namespace tf::test {

std::optional<std::vector<std::string>> exiting_command() { return std::vector<std::string>{"true"}; }

std::optional<std::vector<std::string>> waiting_command() { return std::vector<std::string>{"sleep", "600"}; }

}  // namespace tf::test
