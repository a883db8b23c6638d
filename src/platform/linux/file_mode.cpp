/*
 * Treats a file as read-only when nobody has a write bit, and lifts that by adding the owner's bit
 * alone.
 */
#include "platform/file_mode.h"

#include <sys/stat.h>

#include <cerrno>

namespace tf::platform {

bool has_read_only_mark(const std::filesystem::path& path) {
    struct stat st;
    // 0444 counts, 0464 does not.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

Result<void> remove_read_only_mark(const std::filesystem::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(os_error(errno));
    if (::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return std::unexpected(os_error(errno));
    return {};
}

}  // namespace tf::platform
