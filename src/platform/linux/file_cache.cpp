/*
 * Flushes a file's data to disk, then asks the kernel to drop its cached pages, in that order
 * because dirty pages are not dropped.
 */
#include "platform/file_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tf::platform {

Result<void> flush_and_drop_cached_pages(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(os_error(errno));
    const int rc = ::fdatasync(fd);
    // Saved before close can change it.
    const int err = errno;
    if (rc == 0) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    if (rc != 0) return std::unexpected(os_error(err));
    return {};
}

}  // namespace tf::platform
