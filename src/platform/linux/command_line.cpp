/*
 * Copies the argument vector into owned strings, program name included; null entries are skipped,
 * so the result may be shorter than argc.
 */
#include "platform/command_line.h"

namespace tf::platform {

std::vector<std::string> command_line_arguments(int argc, const char* const* argv) {
    std::vector<std::string> out;
    for (int i = 0; i < argc; ++i)
        if (argv[i] != nullptr) out.emplace_back(argv[i]);
    return out;
}

}  // namespace tf::platform
