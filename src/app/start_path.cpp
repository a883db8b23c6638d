/*
 * Tests the arguments in order from index 1, skipping null ones, and returns nothing when none of
 * them exists.
 */
#include "app/start_path.h"

#include "platform/fs_probe.h"
#include "util/path_utf8.h"

namespace tf {

std::optional<std::string> find_start_path(std::span<const char* const> argv) {
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] == nullptr) continue;
        if (platform::path_exists(path_from_utf8(argv[i]))) return std::string(argv[i]);
    }
    return std::nullopt;
}

}  // namespace tf
