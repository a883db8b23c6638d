#include "platform/whole_file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_read.h"

namespace tf::platform {

Result<void> write_whole_file_in_place(const std::filesystem::path& path, std::string_view bytes,
                                       std::optional<std::uint32_t> mode) {
    // Only a regular file is written: opening a FIFO for writing would block until a reader
    // comes, and a device would take the bytes. Checked before opening and on the open
    // file; opened without truncating, so nothing is cut before the check.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return std::unexpected(not_a_regular_file_error());
    const mode_t create_mode = mode ? static_cast<mode_t>(*mode & 07777) : 0666;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, create_mode);
    if (fd < 0) return std::unexpected(os_error(errno));
    auto fail = [fd](Error e) {
        ::close(fd);
        return std::unexpected(std::move(e));
    };
    if (::fstat(fd, &st) != 0) return fail(os_error(errno));
    if (!S_ISREG(st.st_mode)) return fail(not_a_regular_file_error());
    if (mode && ::fchmod(fd, static_cast<mode_t>(*mode & 07777)) != 0) return fail(os_error(errno));
    if (::ftruncate(fd, 0) != 0) return fail(os_error(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 && errno != EINVAL) return fail(os_error(errno));
    if (::close(fd) != 0) return std::unexpected(os_error(errno));
    return {};
}

}  // namespace tf::platform
