#include "support/exited_process.h"

namespace tf::test {

std::optional<std::vector<std::string>> exiting_command() { return std::vector<std::string>{"true"}; }

}  // namespace tf::test
