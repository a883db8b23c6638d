#include "platform/child_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tf::platform {
namespace {

// Tries before giving up when names keep appearing between the choice and the creation.
constexpr int kCreateAttempts = 32;

}  // namespace

Result<ChildOutputFile> ChildOutputFile::create_beside(const std::filesystem::path& destination) {
    int code = EEXIST;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::filesystem::path path = temp_path_beside(destination);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            code = errno;
            if (code == EEXIST) continue;
            break;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            code = errno;
            ::close(fd);
            (void)::unlink(path.c_str());  // the empty file just made; the error below says why
            break;
        }
        ChildOutputFile f;
        f.path_ = path;
        // The child opens its descriptor 3 again by this name: the same open file, never
        // a path that could be swapped for a link.
        f.argument_ = "/proc/self/fd/3";
        f.id_ = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
        f.handle_ = fd;
        return f;
    }
    return std::unexpected(os_error(code));
}

ChildOutputFile::~ChildOutputFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

int ChildOutputFile::inherited_descriptor() const { return static_cast<int>(handle_); }

bool ChildOutputFile::holds_data() const {
    struct stat st {};
    return handle_ >= 0 && ::fstat(static_cast<int>(handle_), &st) == 0 && st.st_size > 0;
}

Result<void> ChildOutputFile::sync_data() {
    if (::fdatasync(static_cast<int>(handle_)) != 0) return std::unexpected(os_error(errno));
    return {};
}

Result<void> ChildOutputFile::check_in_place() const {
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::unexpected(child_output_replaced_error(path_));
        return std::unexpected(os_error(errno));
    }
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_dev) != id_.device ||
        static_cast<std::uint64_t>(st.st_ino) != id_.inode)
        return std::unexpected(child_output_replaced_error(path_));
    return {};
}

Result<void> ChildOutputFile::publish_as(const std::filesystem::path& name) {
    if (auto in_place = check_in_place(); !in_place) return in_place;
    if (auto moved = rename_noreplace(path_, name); !moved) return moved;
    // An item swapped in between the check and the rename took the name: it goes (the
    // name was free before the rename, so it is no file of the user's) and the encode fails.
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != id_.device ||
        static_cast<std::uint64_t>(st.st_ino) != id_.inode) {
        (void)::unlink(name.c_str());  // the swapped item, not the user's; reported below
        return std::unexpected(child_output_replaced_error(path_));
    }
    return {};
}

void discard_child_output(const std::filesystem::path& temp_path) {
    (void)::unlink(temp_path.c_str());  // gone already, or a leftover only
}

}  // namespace tf::platform
