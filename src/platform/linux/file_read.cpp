#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/listed_file.h"
#include "platform/linux/path_nul.h"

namespace tf::platform {
namespace {

// Folders get the system's own error, other special files the fixed text.
Result<void> require_regular(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return std::unexpected(os_error(EISDIR));
    return std::unexpected(not_a_regular_file_error());
}

}  // namespace

Result<ReadFile> open_regular_file(const std::filesystem::path& path, bool follow_link) {
    if (holds_nul(path)) return std::unexpected(os_error(EINVAL));
    struct stat st {};
    const int looked = follow_link ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (looked != 0) return std::unexpected(os_error(errno));
    if (!follow_link && S_ISLNK(st.st_mode)) return std::unexpected(os_error(ELOOP));
    if (auto ok = require_regular(st.st_mode); !ok) return std::unexpected(ok.error());
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (!follow_link) flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return std::unexpected(os_error(errno));
    ReadFile file = ReadFile::adopt(fd);
    // The item may have been replaced between the two looks: the open file decides.
    if (::fstat(fd, &st) != 0) return std::unexpected(os_error(errno));
    if (auto ok = require_regular(st.st_mode); !ok) return std::unexpected(ok.error());
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return file;
}

Result<ListedFile> open_listed_regular_file_at(int folder, const char* name) {
    // O_NONBLOCK keeps a FIFO that took the file's place from blocking the open; on a
    // regular file it changes nothing, so it stays set.
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        // A socket cannot be opened at all: it is refused as any other special file.
        if (errno == ENXIO) return std::unexpected(not_a_regular_file_error());
        return std::unexpected(os_error(errno));
    }
    ListedFile listed{.file = ReadFile::adopt(fd)};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(os_error(errno));
    if (auto ok = require_regular(st.st_mode); !ok) return std::unexpected(ok.error());
    listed.size = static_cast<std::uint64_t>(st.st_size);
    return listed;
}

Result<ListedFile> open_listed_regular_file(const std::filesystem::path& path) {
    if (holds_nul(path)) return std::unexpected(os_error(EINVAL));
    return open_listed_regular_file_at(AT_FDCWD, path.c_str());
}

}  // namespace tf::platform
