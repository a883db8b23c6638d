#include "platform/whole_file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tf::platform {

Result<void> write_whole_file_in_place(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(os_error(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return std::unexpected(os_error(e));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int e = errno;
        ::close(fd);
        return std::unexpected(os_error(e));
    }
    if (::close(fd) != 0) return std::unexpected(os_error(errno));
    return {};
}

}  // namespace tf::platform
