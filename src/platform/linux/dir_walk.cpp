/*
 * Gives a tree walk its steps, with the caller deciding the order: open pushes a folder on a stack
 * of streams, read and status work on the innermost one, and close pops it. Paths come whole, with
 * the offset of their last name, so that below the root only that name is resolved, inside the
 * parent's open descriptor. At least one folder must be open before read, status or close is
 * called.
 */
#include "platform/dir_walk_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/linux/listed_file.h"
#include "platform/linux/path_nul.h"
#include "util/path_utf8.h"

namespace tf::platform {
namespace {

WalkKind kind_of_mode(mode_t m) {
    if (S_ISDIR(m)) return WalkKind::Folder;
    if (S_ISLNK(m)) return WalkKind::Link;
    if (S_ISREG(m)) return WalkKind::File;
    return WalkKind::Other;
}

// The kind the folder's record gives, or false when it gives none (DT_UNKNOWN).
bool kind_of_dtype(unsigned char t, WalkKind& kind) {
    switch (t) {
        case DT_DIR: kind = WalkKind::Folder; return true;
        case DT_LNK: kind = WalkKind::Link; return true;
        case DT_REG: kind = WalkKind::File; return true;
        case DT_UNKNOWN: return false;
        default: kind = WalkKind::Other; return true;
    }
}

void fill_status(WalkEntry& e, const struct stat& st) {
    e.kind = kind_of_mode(st.st_mode);
    e.status_known = true;
    // A link's st_size is the length of its target text, so links count as 0, like folders.
    e.size = (e.kind == WalkKind::File || e.kind == WalkKind::Other) ? static_cast<std::uint64_t>(st.st_size) : 0;
    e.mtime_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    e.mtime_nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    e.device = static_cast<std::uint64_t>(st.st_dev);
    e.inode = static_cast<std::uint64_t>(st.st_ino);
}

}  // namespace

// Each folder is an open stream; a folder below the root is opened inside its parent
// without following a link.
struct WalkFolders::Impl {
    std::string root;
    std::vector<DIR*> open;
    // Borrowed from the stream's own record: valid only until the next read or close of that
    // stream.
    const char* last_name = nullptr;  // the name read last from the innermost folder
};

WalkFolders::WalkFolders(const std::filesystem::path& root) : impl_(std::make_unique<Impl>()) {
    // "/a//" becomes "/a", while "/" alone keeps its slash.
    impl_->root = root.native();
    while (impl_->root.size() > 1 && impl_->root.back() == '/') impl_->root.pop_back();
}

WalkFolders::~WalkFolders() {
    for (DIR* d : impl_->open) ::closedir(d);
}

const std::string& WalkFolders::root_text() const { return impl_->root; }

std::optional<Error> WalkFolders::root_status(WalkEntry& e) {
    if (holds_nul(impl_->root)) return os_error(EINVAL);
    struct stat st;
    // Follows a link, unlike status below, so a root that is a link to a folder counts as a
    // folder.
    if (::stat(impl_->root.c_str(), &st) != 0) return os_error(errno);
    fill_status(e, st);
    return std::nullopt;
}

std::optional<Error> WalkFolders::open(const std::string& path, std::size_t name_offset) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
    // With "/a/b" and offset 3, "b" is opened inside the stream of "/a"; the root has no parent
    // stream and goes by its whole path.
    const int fd = impl_->open.empty()
                       ? ::open(path.c_str(), flags)
                       : ::openat(::dirfd(impl_->open.back()), path.c_str() + name_offset, flags | O_NOFOLLOW);
    if (fd < 0) return os_error(errno);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return os_error(err);
    }
    impl_->open.push_back(dir);
    // The name belonged to the parent, which is no longer the innermost folder.
    impl_->last_name = nullptr;
    return std::nullopt;
}

void WalkFolders::close() {
    ::closedir(impl_->open.back());
    impl_->open.pop_back();
    impl_->last_name = nullptr;
}

WalkFolders::Next WalkFolders::read(Name& name, Error& error) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end, so
    // a stale value would look like a failure.
    errno = 0;
    const dirent* d = ::readdir(impl_->open.back());
    impl_->last_name = d != nullptr ? d->d_name : nullptr;
    if (d == nullptr) {
        if (errno == 0) return Next::End;
        error = os_error(errno);
        return Next::Failed;
    }
    name.name = d->d_name;
    name.kind_known = kind_of_dtype(d->d_type, name.kind);
    return Next::Name;
}

std::optional<Error> WalkFolders::status(const std::string& path, std::size_t name_offset, WalkEntry& e) {
    struct stat st;
    if (::fstatat(::dirfd(impl_->open.back()), path.c_str() + name_offset, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return os_error(errno);
    fill_status(e, st);
    return std::nullopt;
}

// The name read last is opened in its folder; any other goes through its whole path.
Result<ListedFile> WalkFolders::open_file(std::string_view path, std::string_view name) {
    // Compares the text, so the short way serves only until the next read, open or close changes
    // last_name.
    if (impl_->last_name != nullptr && name == impl_->last_name)
        return open_listed_regular_file_at(::dirfd(impl_->open.back()), impl_->last_name);
    return open_listed_regular_file(path_from_utf8(path));
}

}  // namespace tf::platform
