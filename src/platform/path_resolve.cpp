/*
 * Wraps the std::filesystem calls in their error_code forms, so that a file system failure becomes
 * an empty result or the caller's own path instead of an exception.
 */
#include "platform/path_resolve.h"

#include <system_error>

namespace tf::platform {

std::optional<std::filesystem::path> current_folder() {
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec) return std::nullopt;
    return here;
}

std::filesystem::path absolute_path(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path made = std::filesystem::absolute(path, ec);
    // On failure a relative path comes back still relative.
    return ec ? path : made;
}

std::filesystem::path weakly_resolved_path(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : resolved;
}

}  // namespace tf::platform
