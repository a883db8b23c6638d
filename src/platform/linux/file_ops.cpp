/*
 * Wraps the Linux file calls in functions that return either a value or an error made from errno.
 * The path functions and the DirHandle methods share the same helpers: the former pass AT_FDCWD,
 * the latter their own descriptor, so that names are looked up in the folder that was opened, even
 * if it has been moved since. Text that holds_nul reports is refused with EINVAL before it becomes
 * a C string. An unnamed file is made by create_unnamed, written, and then named by link_unnamed.
 * The umask, the presence of /proc/self/fd and a refused way of linking are remembered for the
 * whole process.
 */
#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/linux/path_nul.h"
#include "platform/linux/unnamed_link.h"
#include "platform/system_steps.h"

namespace tf::platform {
namespace {

// The default argument reads errno at the point of the call, so fail() must come straight after
// the failed call. Where close or another call lies between, the code is saved first and passed
// in.
template <class T = void>
Result<T> fail(int code = errno) {
    return std::unexpected(os_error(code));
}

FileType type_of(mode_t m) {
    if (S_ISREG(m)) return FileType::Regular;
    if (S_ISDIR(m)) return FileType::Directory;
    if (S_ISLNK(m)) return FileType::Symlink;
    // FIFOs, sockets and devices.
    return FileType::Special;
}

FileInfo info_of(const struct stat& st) {
    FileInfo i;
    i.type = type_of(st.st_mode);
    i.size = static_cast<std::uint64_t>(st.st_size);
    // Device and inode together identify a file; an inode number alone repeats across file
    // systems.
    i.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    // Drops the file type bits but keeps setuid, setgid and sticky next to the permissions.
    i.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    i.owner = static_cast<std::uint32_t>(st.st_uid);
    i.group = static_cast<std::uint32_t>(st.st_gid);
    // Widened before the multiplication, so that a 32-bit time_t does not overflow. 5 s and 20 ns
    // give 5000000020.
    i.atime_ns = static_cast<std::int64_t>(st.st_atim.tv_sec) * 1'000'000'000 + st.st_atim.tv_nsec;
    i.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    i.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return i;
}

timespec to_timespec(std::int64_t ns) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    t.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    // Times before 1970 leave a negative remainder, which the kernel does not accept. For -1 ns
    // the division gives 0 s and -1 ns, turned here into -1 s and 999999999 ns.
    if (t.tv_nsec < 0) {
        t.tv_nsec += 1'000'000'000;
        t.tv_sec -= 1;
    }
    return t;
}

}  // namespace

// Describes a link itself, where stat_info describes what the link leads to.
Result<FileInfo> lstat_info(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail<FileInfo>(EINVAL);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail<FileInfo>();
    return info_of(st);
}

Result<FileInfo> stat_info(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail<FileInfo>(EINVAL);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail<FileInfo>();
    return info_of(st);
}

namespace {

// The entries of the folder open as `fd` (taken over and closed), as list_dir gives them.
Result<std::vector<DirEntry>> list_open_dir(int fd, bool with_info) {
    // On success the DIR owns the descriptor and closedir closes it. On failure it is still ours
    // to close.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        int code = errno;
        ::close(fd);
        return fail<std::vector<DirEntry>>(code);
    }
    std::vector<DirEntry> out;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end.
        // Without this reset an old value would look like a failed read.
        errno = 0;
        dirent* d = ::readdir(dir);
        if (d == nullptr) {
            if (errno != 0) {
                int code = errno;
                ::closedir(dir);
                return fail<std::vector<DirEntry>>(code);
            }
            break;
        }
        std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        DirEntry e;
        e.name = std::string(name);
        if (with_info) {
            struct stat st {};
            // An entry can be removed between readdir and this call. It is left out, and the
            // listing goes on.
            if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            e.info = info_of(st);
            e.type = e.info->type;
            out.push_back(std::move(e));
            continue;
        }
        // The type delivered by readdir spares a stat call for each entry.
        switch (d->d_type) {
            case DT_REG: e.type = FileType::Regular; break;
            case DT_DIR: e.type = FileType::Directory; break;
            case DT_LNK: e.type = FileType::Symlink; break;
            // Some file systems do not report types, so the entry itself has to be asked.
            case DT_UNKNOWN: {
                struct stat st {};
                if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                e.type = type_of(st.st_mode);
                break;
            }
            default: e.type = FileType::Special; break;
        }
        out.push_back(std::move(e));
    }
    ::closedir(dir);
    return out;
}

}  // namespace

// O_NOFOLLOW concerns the last part of the path alone: links in earlier parts are followed in
// either case.
Result<std::vector<DirEntry>> list_dir(const std::filesystem::path& path, bool follow_link, bool with_info) {
    if (holds_nul(path)) return fail<std::vector<DirEntry>>(EINVAL);
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
    if (fd < 0) return fail<std::vector<DirEntry>>();
    return list_open_dir(fd, with_info);
}

// The umask narrows 0777.
Result<void> make_dir(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail(EINVAL);
    if (::mkdir(path.c_str(), 0777) != 0) return fail();
    return {};
}

Result<void> make_dirs(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail(EINVAL);
    std::error_code ec;
    // Folders that already exist are no error, unlike in make_dir.
    std::filesystem::create_directories(path, ec);
    if (ec) return fail(ec.value());
    return {};
}

Result<void> remove_dir(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail(EINVAL);
    if (::rmdir(path.c_str()) != 0) return fail();
    return {};
}

Result<void> remove_file(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail(EINVAL);
    if (::unlink(path.c_str()) != 0) return fail();
    return {};
}

namespace {

Result<std::string> read_link_at(int dirfd, const char* name) {
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = ::readlinkat(dirfd, name, buf.data(), buf.size());
        if (n < 0) return fail<std::string>();
        // readlinkat cuts a long target without saying so, and adds no terminator. A result that
        // fills the buffer may have been cut, so it is read again with twice the room: a target of
        // exactly 256 bytes takes a second round with 512.
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

Result<std::string> read_link(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail<std::string>(EINVAL);
    return read_link_at(AT_FDCWD, path.c_str());
}

Result<std::filesystem::path> real_path(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail<std::filesystem::path>(EINVAL);
    // With a null buffer realpath allocates the result with malloc, hence the release through
    // free. Every part of the path must exist.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return fail<std::filesystem::path>();
    return std::filesystem::path(resolved.get());
}

// The target is stored as text and need not exist.
Result<void> make_symlink(const std::string& target, const std::filesystem::path& path) {
    if (holds_nul(path) || holds_nul(target)) return fail(EINVAL);
    if (::symlink(target.c_str(), path.c_str()) != 0) return fail();
    return {};
}

namespace {

// Tries the kernel's atomic rename first. If that is unavailable, a second hard link is made under
// the new name and the old name is removed, so for a moment the file has both names.
Result<void> rename_noreplace_at(int from_dfd, const char* from, int to_dfd, const char* to) {
    // Starting from EINVAL sends the forced-off case down the same path as a file system without
    // the flag.
    int code = EINVAL;
    if (!rename_noreplace_forced_off()) {
        if (::renameat2(from_dfd, from, to_dfd, to, RENAME_NOREPLACE) == 0) return {};
        code = errno;
    }
    if (code != EINVAL) return fail(code);
    // The file system lacks the flag (or `from` is a folder moved into itself).
    struct stat st {};
    if (::fstatat(from_dfd, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail();
    // Folders cannot be hard linked, so there is no second way for them and the EINVAL stands.
    if (S_ISDIR(st.st_mode)) return fail(code);
    // Flag 0 links a symlink itself, not its target.
    if (::linkat(from_dfd, from, to_dfd, to, 0) != 0) return fail();  // EEXIST: never replaces
    struct stat st_to {};
    // The old name may have been given to another file since it was looked at. The old name is
    // removed only if the new one is the very file seen above.
    if (::fstatat(to_dfd, to, &st_to, AT_SYMLINK_NOFOLLOW) != 0 || st_to.st_ino != st.st_ino ||
        st_to.st_dev != st.st_dev)
        return fail(EIO);
    // If the old name cannot be removed, the new link is taken back, so that the failed move does
    // not leave two names.
    if (::unlinkat(from_dfd, from, 0) != 0) {
        int c = errno;
        ::unlinkat(to_dfd, to, 0);
        return fail(c);
    }
    return {};
}
Result<void> rename_noreplace_at(int dfd, const char* from, const char* to) {
    return rename_noreplace_at(dfd, from, dfd, to);
}

Result<void> rename_replace_at(int from_dfd, const char* from, int to_dfd, const char* to) {
    struct stat st {};
    // A plain rename would let a folder replace an empty folder. A folder at the new name is
    // refused here, whatever is being moved.
    if (::fstatat(to_dfd, to, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return fail(EISDIR);
    if (::renameat(from_dfd, from, to_dfd, to) != 0) return fail();
    return {};
}
Result<void> rename_replace_at(int dfd, const char* from, const char* to) {
    return rename_replace_at(dfd, from, dfd, to);
}

}  // namespace

Result<void> rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (holds_nul(from) || holds_nul(to)) return fail(EINVAL);
    // "a/./b" and "a/b" count as the same path. Success is returned without a look at the disk, so
    // a missing file is not reported in this case.
    if (from.lexically_normal() == to.lexically_normal()) return {};
    return rename_noreplace_at(AT_FDCWD, from.c_str(), to.c_str());
}

Result<void> sync_file_data(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail(EINVAL);
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO; O_NOFOLLOW
    // refuses a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(os_error(errno));
    const int rc = ::fdatasync(fd);
    // close may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (rc != 0) return std::unexpected(os_error(err));
    return {};
}

Result<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (holds_nul(from) || holds_nul(to)) return fail(EINVAL);
    if (from.lexically_normal() == to.lexically_normal()) return {};
    return rename_replace_at(AT_FDCWD, from.c_str(), to.c_str());
}

Result<void> replace_with_temporary(const std::filesystem::path& temp, const std::filesystem::path& target) {
    return rename_replace(temp, target);
}

void close_descriptor(int fd) { ::close(fd); }

// --- ReadFile ---

Result<FileInfo> ReadFile::info() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail<FileInfo>();
    return info_of(st);
}

// Just a hint for read-ahead, so a failure is ignored.
void ReadFile::advise_sequential() { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL); }

// May return fewer bytes than asked for; 0 means the end of the file when n is not 0. A read
// broken off by a signal before any data came is repeated.
Result<std::size_t> ReadFile::read(void* buf, std::size_t n) {
    for (;;) {
        ssize_t r = ::read(fd_, buf, n);
        if (r >= 0) return static_cast<std::size_t>(r);
        if (errno == EINTR) continue;
        return fail<std::size_t>();
    }
}

Result<void> ReadFile::rewind() {
    if (::lseek(fd_, 0, SEEK_SET) < 0) return fail();
    return {};
}

// --- WriteFile ---

namespace {

// The process's umask, read once from /proc/self/status without changing it (the umask
// call itself would, for a moment, for every thread); -1 when unknown.
int process_umask() {
    // The first call fills the static, and C++ makes other threads wait for it. A umask changed
    // later is not noticed.
    static const int mask = [] {
        std::FILE* f = std::fopen("/proc/self/status", "re");
        if (f == nullptr) return -1;
        char line[256];
        int m = -1;
        while (std::fgets(line, sizeof line, f) != nullptr) {
            unsigned v = 0;
            // The blank in the format also matches the tab in the file, and %o reads octal: "0022"
            // gives 18.
            if (std::sscanf(line, "Umask: %o", &v) == 1) {
                m = static_cast<int>(v);
                break;
            }
        }
        std::fclose(f);
        return m;
    }();
    return mask;
}

Result<WriteFile> create_at(int dirfd, const char* name, std::uint32_t mode) {
    const mode_t m = static_cast<mode_t>(mode & 07777);
    // O_EXCL makes this fail with EEXIST if the name is taken, even by a link that leads nowhere.
    int fd = ::openat(dirfd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, m);
    if (fd < 0) return fail<WriteFile>();
    const int mask = process_umask();
    // openat applies the umask, and fchmod puts back what it removed. With umask 0022, mode 0664
    // loses 0020 and needs the call, while 0644 loses nothing and is spared it. An unknown umask
    // means calling it every time.
    if (mask < 0 || (m & static_cast<mode_t>(mask)) != 0) ::fchmod(fd, m);  // best effort
    return WriteFile::adopt(fd);
}

Result<ReadFile> open_read_at(int dirfd, const char* name, bool follow_link, bool blocking_reads) {
    // O_NONBLOCK lets the open of a FIFO return at once without a writer, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (!follow_link) flags |= O_NOFOLLOW;
    int fd = ::openat(dirfd, name, flags);
    if (fd < 0) return fail<ReadFile>();
    if (blocking_reads) {  // regular files ignore O_NONBLOCK: only others need this
        int fl = ::fcntl(fd, F_GETFL);
        if (fl >= 0 && (fl & O_NONBLOCK)) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return ReadFile::adopt(fd);
}

}  // namespace

Result<ReadFile> ReadFile::open(const std::filesystem::path& path, bool follow_link, bool blocking_reads) {
    if (holds_nul(path)) return fail<ReadFile>(EINVAL);
    return open_read_at(AT_FDCWD, path.c_str(), follow_link, blocking_reads);
}

Result<WriteFile> WriteFile::create_new(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail<WriteFile>(EINVAL);
    // Starts private to the owner; the umask can only take bits away.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail<WriteFile>();
    return adopt(fd);
}

Result<WriteFile> WriteFile::create_new(const std::filesystem::path& path, std::uint32_t mode) {
    if (holds_nul(path)) return fail<WriteFile>(EINVAL);
    return create_at(AT_FDCWD, path.c_str(), mode);
}

Result<WriteFile> WriteFile::create_new_user_file(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail<WriteFile>(EINVAL);
    // 0666 less the umask is the usual mode of a user's new file; unlike create_at, nothing is put
    // back here.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return fail<WriteFile>();
    return adopt(fd);
}

Result<WriteFile> WriteFile::create_or_truncate(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail<WriteFile>(EINVAL);
    // O_NONBLOCK: opening a FIFO never waits for a reader; anything but a regular file
    // is refused before a byte is written.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    // The open leaves out O_TRUNC, so an existing file keeps its contents until the check below
    // has passed.
    if (fd < 0) return fail<WriteFile>();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // st starts zeroed, so a failed fstat ends up as EINVAL.
        const int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return fail<WriteFile>(e);
    }
    if (::ftruncate(fd, 0) != 0) {
        const int e = errno;
        ::close(fd);
        return fail<WriteFile>(e);
    }
    // The flag was needed for the open alone; the descriptor is handed out in blocking mode.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return adopt(fd);
}

// write may take less than it is given: if 4 of 10 bytes go, the next round offers the other 6.
// After an error some of the data may already be in the file. With n of 0 nothing is called.
Result<void> WriteFile::write_all(const void* buf, std::size_t n) {
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return {};
}

Result<void> WriteFile::set_mode(std::uint32_t mode) {
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) return fail();
    return {};
}

// Linux can clear setuid and setgid when the owner changes, so a mode with those bits has to be
// set after this.
Result<void> WriteFile::set_owner(std::uint32_t owner, std::uint32_t group) {
    if (::fchown(fd_, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) return fail();
    return {};
}

// A later write_all would move the modification time again, so the times belong after the last
// write.
Result<void> WriteFile::set_times(std::int64_t atime_ns, std::int64_t mtime_ns) {
    timespec t[2] = {to_timespec(atime_ns), to_timespec(mtime_ns)};
    if (::futimens(fd_, t) != 0) return fail();
    return {};
}

// Flushes the data and what is needed to read it back, such as the size; sync also covers the
// rest, such as the times.
Result<void> WriteFile::datasync() {
    if (::fdatasync(fd_) != 0) return fail();
    return {};
}

Result<void> WriteFile::sync() {
    if (::fsync(fd_) != 0) return fail();
    return {};
}

// Makes names created, renamed or removed in the folder last through a crash; syncing a file does
// not by itself guarantee its folder entry.
Result<void> sync_folder(const std::filesystem::path& folder) {
    if (holds_nul(folder)) return fail(EINVAL);
    // An empty path, such as the parent of a bare file name, means the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail();
    const int rc = ::fsync(fd);
    const int code = errno;
    ::close(fd);
    // Some file systems cannot sync a folder and answer EINVAL or EROFS, which counts as success.
    if (rc != 0 && code != EINVAL && code != EROFS) return fail(code);
    return {};
}

bool file_system_sync_available() { return true; }

Result<void> sync_file_system(const std::filesystem::path& folder) {
    if (holds_nul(folder)) return fail(EINVAL);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail();
    // Flushes the whole file system that holds the folder, other programs' data included. Unlike
    // in sync_folder, no error is tolerated.
    const int rc = ::syncfs(fd);
    const int code = errno;
    ::close(fd);
    if (rc != 0) return fail(code);
    return {};
}

Result<void> WriteFile::close() {
    int fd = fd_;
    // Cleared first, so that a second call does nothing even if this one fails. By then the number
    // may belong to another file. Linux frees the descriptor even when close reports EINTR, so
    // that is neither repeated nor an error.
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail();
    return {};
}

// --- DirHandle ---

Result<DirHandle> DirHandle::open(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail<DirHandle>(EINVAL);
    // O_PATH needs no right to read the folder. Such a descriptor serves as a base for names but
    // cannot be listed or synced, so list and on_readable_folder open "." anew.
    int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail<DirHandle>();
    DirHandle d;
    d.fd_ = fd;
    return d;
}

Result<FileInfo> DirHandle::lstat(const std::string& name) const {
    if (holds_nul(name)) return fail<FileInfo>(EINVAL);
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail<FileInfo>();
    return info_of(st);
}

Result<ReadFile> DirHandle::open_read(const std::string& name, bool follow_link) const {
    if (holds_nul(name)) return fail<ReadFile>(EINVAL);
    // The false leaves O_NONBLOCK set, which makes no difference for regular files.
    return open_read_at(fd_, name.c_str(), follow_link, false);
}

Result<WriteFile> DirHandle::create_new(const std::string& name, std::uint32_t mode) const {
    if (holds_nul(name)) return fail<WriteFile>(EINVAL);
    return create_at(fd_, name.c_str(), mode);
}

Result<void> DirHandle::rename_noreplace(const std::string& from, const std::string& to) const {
    if (holds_nul(from) || holds_nul(to)) return fail(EINVAL);
    if (from == to) return {};
    return rename_noreplace_at(fd_, from.c_str(), to.c_str());
}

Result<void> DirHandle::rename_replace(const std::string& from, const std::string& to) const {
    if (holds_nul(from) || holds_nul(to)) return fail(EINVAL);
    if (from == to) return {};
    return rename_replace_at(fd_, from.c_str(), to.c_str());
}

Result<void> DirHandle::remove_file(const std::string& name) const {
    if (holds_nul(name)) return fail(EINVAL);
    if (::unlinkat(fd_, name.c_str(), 0) != 0) return fail();
    return {};
}

// Goes one level down without following a link. With an expected id, the folder must also be the
// one seen earlier, otherwise the result is folder_changed_error.
Result<DirHandle> DirHandle::open_folder(const std::string& name, const std::optional<FileId>& expected) const {
    // O_NOFOLLOW guards the last part of a path alone, so a name with a slash could pass through
    // links and is refused.
    if (holds_nul(name) || name.empty() || name.find('/') != std::string::npos) return fail<DirHandle>(EINVAL);
    // O_NOFOLLOW with O_DIRECTORY: a link at the name is refused (ENOTDIR or ELOOP), as is
    // anything else that is not a folder.
    int fd = ::openat(fd_, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOTDIR || code == ELOOP) return std::unexpected(folder_changed_error());
        return fail<DirHandle>(code);
    }
    DirHandle d;
    d.fd_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail<DirHandle>();
    // The id is taken from the opened descriptor, not from the name, so a swap after the open
    // cannot affect the comparison.
    if (!S_ISDIR(st.st_mode) || (expected && !(info_of(st).id == *expected)))
        return std::unexpected(folder_changed_error());
    return d;
}

Result<FileInfo> DirHandle::info() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail<FileInfo>();
    return info_of(st);
}

Result<std::vector<DirEntry>> DirHandle::list(bool with_info) const {
    // The handle names the folder without the right to read it: its entries are read
    // through a descriptor of the same folder opened for reading.
    int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail<std::vector<DirEntry>>();
    return list_open_dir(fd, with_info);
}

Result<std::string> DirHandle::read_link(const std::string& name) const {
    if (holds_nul(name)) return fail<std::string>(EINVAL);
    return read_link_at(fd_, name.c_str());
}

Result<void> DirHandle::remove_dir(const std::string& name) const {
    if (holds_nul(name)) return fail(EINVAL);
    // AT_REMOVEDIR makes unlinkat act like rmdir: it refuses files and folders that are not empty.
    if (::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) != 0) return fail();
    return {};
}

Result<void> DirHandle::make_dir(const std::string& name) const {
    if (holds_nul(name)) return fail(EINVAL);
    if (::mkdirat(fd_, name.c_str(), 0777) != 0) return fail();
    return {};
}

Result<void> DirHandle::make_symlink(const std::string& target, const std::string& name) const {
    if (holds_nul(name) || holds_nul(target)) return fail(EINVAL);
    if (::symlinkat(target.c_str(), fd_, name.c_str()) != 0) return fail();
    return {};
}

namespace {
// `step` on a descriptor of the open folder `dir` that may be synced (the handle itself
// only names the folder).
Result<void> on_readable_folder(int dir, int (*step)(int), bool tolerant) {
    // fsync and syncfs fail with EBADF on an O_PATH descriptor, hence this second one, which needs
    // the right to read the folder.
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail();
    const int rc = step(fd);
    const int code = errno;
    ::close(fd);
    // With tolerant set, EINVAL and EROFS pass as success, as in sync_folder.
    if (rc != 0 && !(tolerant && (code == EINVAL || code == EROFS))) return fail(code);
    return {};
}
}  // namespace

Result<void> DirHandle::sync() const { return on_readable_folder(fd_, ::fsync, true); }

Result<void> DirHandle::sync_file_system() const { return on_readable_folder(fd_, ::syncfs, false); }

// Both folders must lie on the same file system; otherwise the kernel answers EXDEV and nothing is
// moved or copied.
Result<void> rename_between(const DirHandle& from_dir, const std::string& from, const DirHandle& to_dir,
                            const std::string& to, bool replace) {
    if (holds_nul(from) || holds_nul(to)) return fail(EINVAL);
    return replace ? rename_replace_at(from_dir.fd_, from.c_str(), to_dir.fd_, to.c_str())
                   : rename_noreplace_at(from_dir.fd_, from.c_str(), to_dir.fd_, to.c_str());
}

// The file has no name until link_unnamed gives it one. If it is closed before that, its data is
// gone and nothing is left to clean up.
Result<WriteFile> DirHandle::create_unnamed(std::uint32_t mode) const {
    if (unnamed_files_forced_off()) return fail<WriteFile>(EOPNOTSUPP);
    const mode_t m = static_cast<mode_t>(mode & 07777);
    // Without O_EXCL, so that the file can be linked in later.
    int fd = ::openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, m);
    if (fd < 0) return fail<WriteFile>();
    // The same repair of the mode as in create_at.
    const int mask = process_umask();
    if (mask < 0 || (m & static_cast<mode_t>(mask)) != 0) ::fchmod(fd, m);  // best effort
    return WriteFile::adopt(fd);
}

namespace {
// Whether linkat names an open file by its descriptor alone (AT_EMPTY_PATH): kernels before
// 6.10 allow it only to privileged processes. Until it has been seen refused, it is tried
// first, which spares the look-up of /proc/self/fd/N for every file.
std::atomic<bool> g_link_by_descriptor_refused{false};
}  // namespace

// Returns 0, or -1 with errno set by the linkat that failed, which link_unnamed relies on.
int link_unnamed_fd(int fd, int dirfd, const char* name) {
    // Relaxed order is enough, as the flag guards no other data. A thread that sees the old value
    // just makes one needless attempt.
    const bool tried = !g_link_by_descriptor_refused.load(std::memory_order_relaxed);
    if (tried) {
        if (::linkat(fd, "", dirfd, name, AT_EMPTY_PATH) == 0) return 0;
        // These three codes can mean that this way of linking is refused. Others, such as EEXIST,
        // would come back the second way too and are returned at once.
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
    }
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    // The entry in /proc is a link to the open file. AT_SYMLINK_FOLLOW is needed to link that file
    // and not the entry.
    if (::linkat(AT_FDCWD, proc.c_str(), dirfd, name, AT_SYMLINK_FOLLOW) != 0) return -1;
    // The link through /proc worked where the one by descriptor did not: the latter is refused here.
    if (tried) g_link_by_descriptor_refused.store(true, std::memory_order_relaxed);
    return 0;
}

Result<void> DirHandle::link_unnamed(const WriteFile& file, const std::string& name) const {
    if (holds_nul(name)) return fail(EINVAL);
    if (link_unnamed_fd(file.fd(), fd_, name.c_str()) != 0) return fail();
    return {};
}

// EOPNOTSUPP comes from a file system without unnamed files. EISDIR comes from a kernel that does
// not know O_TMPFILE and sees a folder opened for writing.
bool is_unnamed_unsupported(const Error& e) { return e.os_code == EOPNOTSUPP || e.os_code == EISDIR; }

namespace {
// Whether /proc/self/fd is there, looked at once: /proc does not come or go under a
// running process.
bool proc_fd_present() {
    static const bool present = [] {
        struct stat st {};
        return ::stat("/proc/self/fd", &st) == 0 && S_ISDIR(st.st_mode);
    }();
    return present;
}
}  // namespace

// The path works while the file stays open, and within this process, since it names a descriptor
// number. It reaches the file even after a rename or removal.
std::optional<std::filesystem::path> path_of_open_file(const ReadFile& file) {
    if (file.fd() < 0 || !proc_fd_present()) return std::nullopt;
    return std::filesystem::path("/proc/self/fd/" + std::to_string(file.fd()));
}

// Linking by descriptor may be refused, so /proc has to be there as the second way.
bool unnamed_files_linkable() { return !unnamed_files_forced_off() && proc_fd_present(); }

Result<void> flush_and_drop_cache(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail(EINVAL);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail();
    int code = 0;
    // EINVAL means that this kind of file cannot be synced, so there is nothing to flush.
    if (::fdatasync(fd) != 0 && errno != EINVAL) code = errno;
    // Clean pages only go: after the flush that is all of them but those mapped elsewhere.
    if (code == 0) {
        // posix_fadvise returns its error code and does not set errno. ESPIPE, the answer for a
        // pipe, is passed over.
        const int rc = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        if (rc != 0 && rc != ESPIPE) code = rc;
    }
    ::close(fd);
    if (code != 0) return fail(code);
    return {};
}

namespace {

// An empty file has zero for both, so all_pages_resident is true for it.
struct PageCount {
    std::uint64_t resident = 0;
    std::uint64_t total = 0;
};

// The file's pages in the cache now, and all its pages (mincore over a mapping of it).
Result<PageCount> count_pages(const std::filesystem::path& path) {
    if (holds_nul(path)) return fail<PageCount>(EINVAL);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail<PageCount>();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size == 0) {
        const int code = errno;
        ::close(fd);
        if (st.st_size == 0) return PageCount{};
        return fail<PageCount>(code);
    }
    const std::size_t len = static_cast<std::size_t>(st.st_size);
    // Mapping the file does not read it in, so the count is not spoiled by the counting. The
    // mapping stays valid after the descriptor is closed.
    void* map = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fd, 0);
    const int map_err = errno;
    ::close(fd);
    if (map == MAP_FAILED) return fail<PageCount>(map_err);
    const long page = ::sysconf(_SC_PAGESIZE);
    // Rounded up to whole pages, one byte for each: 10000 bytes with pages of 4096 give 14095 /
    // 4096 = 3.
    std::vector<unsigned char> vec((len + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page));
    const int rc = ::mincore(map, len, vec.data());
    const int mc_err = errno;
    ::munmap(map, len);
    if (rc != 0) return fail<PageCount>(mc_err);
    PageCount n{0, vec.size()};
    // The lowest bit says whether the page is resident; the others are reserved and must be masked
    // off.
    for (unsigned char v : vec) n.resident += v & 1;
    return n;
}

}  // namespace

Result<std::uint64_t> resident_pages(const std::filesystem::path& path) {
    auto n = count_pages(path);
    if (!n) return std::unexpected(n.error());
    return n->resident;
}

// A snapshot: pages can come and go right after the count.
Result<bool> all_pages_resident(const std::filesystem::path& path) {
    auto n = count_pages(path);
    if (!n) return std::unexpected(n.error());
    return n->resident == n->total;
}

// --- data copy ---

// copy_file_range in large steps.
Result<std::optional<std::uint64_t>> copy_data_by_system(ReadFile& from, WriteFile& to, std::uint64_t expected_size) {
    std::uint64_t total = 0;
    constexpr std::size_t kStep = std::size_t{64} << 20;
    for (;;) {
        // An expected size of 0 means unknown, and the copy runs to the end of the source.
        // Otherwise it stops at that size, even if the source has grown since.
        if (expected_size > 0 && total >= expected_size) return std::optional<std::uint64_t>{total};
        std::size_t want = kStep;
        // For 100 MiB the requests are 64 and then 36 MiB, provided the kernel copies each in
        // full.
        if (expected_size > 0) want = static_cast<std::size_t>(std::min<std::uint64_t>(kStep, expected_size - total));
        // Null offsets make the kernel use and advance both files' own positions, so each round
        // carries on where the last ended.
        ssize_t n = ::copy_file_range(from.fd(), nullptr, to.fd(), nullptr, want, 0);
        if (n > 0) {
            total += static_cast<std::uint64_t>(n);
            continue;
        }
        // The source ended. If it was shorter than expected, the total is below expected_size and
        // no error is given, so the caller has to compare.
        if (n == 0) return std::optional<std::uint64_t>{total};
        if (errno == EINTR) continue;
        // An empty optional tells the caller that nothing was copied and another way can start
        // from the same positions. Once bytes have been copied, the same codes are real errors.
        if (total == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                           errno == EBADF || errno == EPERM))
            return std::optional<std::uint64_t>{};  // reads and writes instead
        return fail<std::optional<std::uint64_t>>();
    }
}

const char* empty_device_name() { return "/dev/null"; }

}  // namespace tf::platform
