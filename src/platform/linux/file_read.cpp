#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/linux/path_nul.h"
#include "util/lang.h"

namespace tf::platform {
namespace {

constexpr const char* kNotRegularEn = "not a regular file";
constexpr const char* kNotRegularFr = "pas un fichier ordinaire";

// Folders get the system's own error, other special files the fixed text.
Result<void> require_regular(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return std::unexpected(os_error(EISDIR));
    return std::unexpected(not_a_regular_file_error());
}

}  // namespace

Error not_a_regular_file_error() { return Error{std::string(tr(kNotRegularFr, kNotRegularEn)), {}}; }

bool is_not_a_regular_file(const Error& e) {
    return !e.os_code && (e.text == kNotRegularEn || e.text == kNotRegularFr);
}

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

Result<ReadFile> open_listed_regular_file(const std::filesystem::path& path) {
    if (holds_nul(path)) return std::unexpected(os_error(EINVAL));
    // O_NONBLOCK keeps a FIFO that took the file's place from blocking the open; on a
    // regular file it changes nothing, so it stays set.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        // A socket cannot be opened at all: it is refused as any other special file.
        if (errno == ENXIO) return std::unexpected(not_a_regular_file_error());
        return std::unexpected(os_error(errno));
    }
    ReadFile file = ReadFile::adopt(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(os_error(errno));
    if (auto ok = require_regular(st.st_mode); !ok) return std::unexpected(ok.error());
    return file;
}

Result<WholeFile> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes, bool follow_link) {
    auto file = open_regular_file(path, follow_link);
    if (!file) return std::unexpected(file.error());
    auto info = file->info();
    if (!info) return std::unexpected(info.error());
    WholeFile out;
    out.info = *info;
    if (info->size > max_bytes) {
        out.too_large = true;
        return out;
    }
    // Sized by the status, grown when the file grows while it is read; one byte past the
    // limit is enough to tell it is too large.
    const std::size_t cap = max_bytes == std::numeric_limits<std::size_t>::max() ? max_bytes : max_bytes + 1;
    std::string& bytes = out.bytes;
    bytes.resize(static_cast<std::size_t>(info->size));
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > max_bytes) break;
            bytes.resize(std::min<std::size_t>(bytes.size() + 65536, cap));
        }
        auto n = file->read(bytes.data() + done, bytes.size() - done);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        done += *n;
    }
    bytes.resize(done);
    if (done > max_bytes) {
        out.too_large = true;
        out.info.size = std::max<std::uint64_t>(out.info.size, done);
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return out;
}

Result<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t max_bytes, bool follow_link) {
    auto file = open_regular_file(path, follow_link);
    if (!file) return std::unexpected(file.error());
    std::string bytes(max_bytes, '\0');
    std::size_t done = 0;
    while (done < max_bytes) {
        auto n = file->read(bytes.data() + done, max_bytes - done);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        done += *n;
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace tf::platform
