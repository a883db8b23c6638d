#include "platform/dest_tree_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include <fmt/format.h>

#include "platform/file_ops.h"
#include "platform/linux/unnamed_link.h"

namespace tf::platform {

// An open folder of a tree: its descriptor, closed with it.
struct DestDir {
    int fd = -1;
    explicit DestDir(int f) : fd(f) {}
    DestDir(const DestDir&) = delete;
    DestDir& operator=(const DestDir&) = delete;
    ~DestDir() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

Error os_fail(int code) { return os_error(code); }

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd = o.fd;
            o.fd = -1;
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

std::string temp_name() {
    static std::atomic<unsigned> counter{0};
    return fmt::format(".tarnwickfiler-tmp-{}-{}", static_cast<long>(::getpid()), counter.fetch_add(1));
}

}  // namespace

// --- PendingFile ---

struct PendingFile::State {
    DestDirPtr dir;
    Fd file;
    std::string name;
    std::string temp;  // the visible temporary name when the file system has no unnamed files
    bool committed = false;

    ~State() {
        if (!committed && !temp.empty() && dir && dir->fd >= 0) ::unlinkat(dir->fd, temp.c_str(), 0);
    }
};

PendingFile::PendingFile() = default;
PendingFile::PendingFile(PendingFile&&) noexcept = default;
PendingFile& PendingFile::operator=(PendingFile&&) noexcept = default;
PendingFile::~PendingFile() = default;

namespace {

// Writes all of `n` bytes, at `offset` when given; interrupted writes are repeated.
Result<void> write_fully(int fd, const char* p, std::size_t n, std::optional<std::uint64_t> offset) {
    while (n > 0) {
        const ssize_t w = offset ? ::pwrite(fd, p, n, static_cast<off_t>(*offset)) : ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_fail(errno));
        }
        if (w == 0) return std::unexpected(os_fail(EIO));
        p += w;
        n -= static_cast<std::size_t>(w);
        if (offset) *offset += static_cast<std::uint64_t>(w);
    }
    return {};
}

}  // namespace

Result<void> PendingFile::write_all(const void* buf, std::size_t n) {
    return write_fully(s_->file.fd, static_cast<const char*>(buf), n, std::nullopt);
}

Result<void> PendingFile::write_at(std::uint64_t offset, const void* buf, std::size_t n) {
    return write_fully(s_->file.fd, static_cast<const char*>(buf), n, offset);
}

Result<void> PendingFile::truncate(std::uint64_t size) {
    if (::ftruncate(s_->file.fd, static_cast<off_t>(size)) != 0) return std::unexpected(os_fail(errno));
    if (::lseek(s_->file.fd, static_cast<off_t>(size), SEEK_SET) < 0) return std::unexpected(os_fail(errno));
    return {};
}

Result<void> PendingFile::sync() {
    if (::fsync(s_->file.fd) != 0) return std::unexpected(os_fail(errno));
    return {};
}

Result<void> PendingFile::set_times(std::optional<std::int64_t> atime_ns, std::optional<std::int64_t> mtime_ns) {
    auto to_timespec = [](std::optional<std::int64_t> ns) {
        timespec t{};
        if (!ns) {
            t.tv_nsec = UTIME_OMIT;
            return t;
        }
        t.tv_sec = static_cast<time_t>(*ns / 1'000'000'000);
        t.tv_nsec = static_cast<long>(*ns % 1'000'000'000);
        if (t.tv_nsec < 0) {
            t.tv_nsec += 1'000'000'000;
            t.tv_sec -= 1;
        }
        return t;
    };
    const timespec times[2] = {to_timespec(atime_ns), to_timespec(mtime_ns)};
    if (::futimens(s_->file.fd, times) != 0) return std::unexpected(os_fail(errno));
    return {};
}

Result<void> PendingFile::commit() {
    State& s = *s_;
    const int dfd = s.dir->fd;
    if (s.temp.empty()) {
        // Unnamed: link it in under its name, which never replaces anything.
        if (link_unnamed_fd(s.file.fd, dfd, s.name.c_str()) == 0) {
            s.committed = true;
            s.file.reset();
            return {};
        }
        if (errno != EEXIST) return std::unexpected(os_fail(errno));
    }
    // The file is synced before the rename; an unnamed one while it still has no name, so
    // that the temporary name it gets for the rename lives for two calls only (a process
    // ended between them leaves it, for DestTree::remove_stale_temporaries).
    if (::fsync(s.file.fd) != 0) return std::unexpected(os_fail(errno));
    struct stat st {};
    if (::fstatat(dfd, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return std::unexpected(os_fail(EISDIR));
    if (s.temp.empty()) {
        // The name is taken: give the file a temporary name, then replace.
        for (int attempt = 0;; ++attempt) {
            std::string t = temp_name();
            if (link_unnamed_fd(s.file.fd, dfd, t.c_str()) == 0) {
                s.temp = std::move(t);
                break;
            }
            if (errno != EEXIST || attempt > 100) return std::unexpected(os_fail(errno));
        }
    }
    if (::renameat(dfd, s.temp.c_str(), dfd, s.name.c_str()) != 0) return std::unexpected(os_fail(errno));
    s.committed = true;
    s.temp.clear();
    s.file.reset();
    return {};
}

// --- the tree's folders ---

bool valid_dest_name(std::string_view n) {
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
           n.find('\0') == std::string_view::npos;
}

Result<DestDirPtr> open_dest_root(const std::filesystem::path& root) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_fail(errno));
    return std::make_shared<const DestDir>(fd);
}

Result<DestDirPtr> open_dest_child(const DestDirPtr& parent, const std::string& name, bool create) {
    const int at = parent->fd;
    if (create && ::mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(os_fail(errno));
    // A link at `name` is not followed: it is "not a folder".
    const int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_fail(errno == ELOOP ? ENOTDIR : errno));
    return std::make_shared<const DestDir>(fd);
}

bool dest_child_exists(const DestDir& dir, const std::string& name) {
    struct stat st {};
    return ::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// A new unnamed file (or, where the file system has none, one under a hidden temporary
// name) in the folder, to be named `name` by commit().
Result<PendingFile> new_pending_file(const DestDirPtr& dir, const std::string& name) {
    const int dfd = dir->fd;
    struct stat st {};
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return std::unexpected(os_fail(EISDIR));
    auto state = std::make_unique<PendingFile::State>();
    state->dir = dir;
    state->name = name;
    // Where unnamed files cannot be linked in (or a test turned them off), the fallback.
    const bool unnamed = unnamed_files_linkable();
    int fd = unnamed ? ::openat(dfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    if (fd < 0) {
        const int e = unnamed ? errno : EOPNOTSUPP;
        if (e != EOPNOTSUPP && e != EISDIR && e != EINVAL && e != ENOENT) return std::unexpected(os_fail(e));
        // No unnamed files here: a temporary name, renamed at the end.
        for (int attempt = 0;; ++attempt) {
            std::string t = temp_name();
            fd = ::openat(dfd, t.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                state->temp = std::move(t);
                break;
            }
            if (errno != EEXIST || attempt > 100) return std::unexpected(os_fail(errno));
        }
    }
    state->file = Fd(fd);
    PendingFile out;
    out.s_ = std::move(state);
    return out;
}

}  // namespace tf::platform
