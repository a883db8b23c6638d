/*
 * Opens regular files for reading and reads them at explicit offsets. open_regular_file checks the
 * type on the open descriptor and records the size at that moment; the RegularFile then owns the
 * descriptor.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/lang.h"

namespace tf::platform {

RegularFile& RegularFile::operator=(RegularFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        size_ = o.size_;
        // The source gives up the descriptor, so only one object closes it.
        o.fd_ = -1;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

// May return fewer bytes than asked, and 0 at end of file. pread leaves the file position alone,
// so calls do not disturb each other.
Result<std::size_t> RegularFile::read_at(std::uint64_t offset, void* buf, std::size_t n) const {
    for (;;) {
        const ssize_t r = ::pread(fd_, buf, n, static_cast<off_t>(offset));
        if (r >= 0) return static_cast<std::size_t>(r);
        if (errno != EINTR) return std::unexpected(os_error(errno));
    }
}

// Repeats short reads: 10 bytes may arrive as 6, then 4 from offset + 6. End of file before that
// gives short_text as the error.
Result<void> RegularFile::read_exact_at(std::uint64_t offset, void* buf, std::size_t n, const char* short_text) const {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        auto r = read_at(offset, p, n);
        if (!r) return std::unexpected(r.error());
        if (*r == 0) return std::unexpected(Error{short_text, std::nullopt});
        p += *r;
        offset += *r;
        n -= *r;
    }
    return {};
}

Result<RegularFile> open_regular_file(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before its type could be
    // checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(os_error(errno));
    RegularFile f;
    // From here the object closes fd on the early returns.
    f.fd_ = fd;
    struct stat st{};
    if (::fstat(fd, &st) != 0) return std::unexpected(os_error(errno));
    if (!S_ISREG(st.st_mode)) {
        const std::string_view what = S_ISDIR(st.st_mode)
                                          ? tr("c'est un dossier", "it is a folder")
                                          : tr("ce n'est pas un fichier ordinaire", "it is not a regular file");
        return std::unexpected(Error{std::string(what), std::nullopt});
    }
    // Blocking reads from here on.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(os_error(errno));
    f.size_ = static_cast<std::uint64_t>(st.st_size);
    return f;
}

}  // namespace tf::platform
