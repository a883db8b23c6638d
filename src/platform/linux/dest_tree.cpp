#include "platform/dest_tree.h"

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
namespace {

Error os_fail(int code) { return os_error(code); }

bool valid_name(std::string_view n) {
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
           n.find('\0') == std::string_view::npos;
}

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

// Opens the folder `name` inside `dirfd` without following a link at `name`.
Result<Fd> open_child_dir(int dirfd, const std::string& name) {
    const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_fail(errno == ELOOP ? ENOTDIR : errno));
    return Fd(fd);
}

std::string temp_name() {
    static std::atomic<unsigned> counter{0};
    return fmt::format(".tarnwickfiler-tmp-{}-{}", static_cast<long>(::getpid()), counter.fetch_add(1));
}

}  // namespace

// --- PendingFile ---

struct PendingFile::State {
    std::shared_ptr<const Fd> dir;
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
    if (::fsync(s.file.fd) != 0) return std::unexpected(os_fail(errno));
    struct stat st {};
    if (::fstatat(dfd, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return std::unexpected(os_fail(EISDIR));
    if (::renameat(dfd, s.temp.c_str(), dfd, s.name.c_str()) != 0) return std::unexpected(os_fail(errno));
    s.committed = true;
    s.temp.clear();
    s.file.reset();
    return {};
}

// --- DestTree ---

struct DestFolder::State {
    std::shared_ptr<const Fd> fd;
};

struct DestTree::State {
    std::filesystem::path root;
    std::shared_ptr<const Fd> root_fd;
    // The folder opened last, by its names below the root.
    std::vector<std::string> cached_parts;
    std::shared_ptr<const Fd> cached;

    Result<std::shared_ptr<const Fd>> open_root() {
        if (root_fd) return root_fd;
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return std::unexpected(os_fail(errno));
        root_fd = std::make_shared<const Fd>(fd);
        return root_fd;
    }

    // The folder at `parts`, each component opened without following links; with
    // `create`, missing ones are made. The last one stays cached.
    Result<std::shared_ptr<const Fd>> folder(std::span<const std::string> parts, bool create) {
        auto r = open_root();
        if (!r) return std::unexpected(r.error());
        if (parts.empty()) return *r;
        if (cached && cached_parts.size() == parts.size() &&
            std::equal(parts.begin(), parts.end(), cached_parts.begin()))
            return cached;
        for (const std::string& p : parts)
            if (!valid_name(p)) return std::unexpected(os_fail(EINVAL));
        Fd cur;
        int at = (*r)->fd;
        for (const std::string& p : parts) {
            if (create && ::mkdirat(at, p.c_str(), 0777) != 0 && errno != EEXIST)
                return std::unexpected(os_fail(errno));
            auto next = open_child_dir(at, p);
            if (!next) return std::unexpected(next.error());
            cur = std::move(*next);
            at = cur.fd;
        }
        cached_parts.assign(parts.begin(), parts.end());
        cached = std::make_shared<const Fd>(std::move(cur));
        return cached;
    }
};

DestTree::DestTree() = default;
DestTree::DestTree(DestTree&&) noexcept = default;
DestTree& DestTree::operator=(DestTree&&) noexcept = default;
DestTree::~DestTree() = default;

DestTree::DestTree(std::filesystem::path root) : s_(std::make_unique<State>()) { s_->root = std::move(root); }

const std::filesystem::path& DestTree::root() const { return s_->root; }

bool DestTree::root_exists() const {
    struct stat st {};
    return ::lstat(s_->root.c_str(), &st) == 0;
}

Result<void> DestTree::make_root() {
    if (s_->root_fd) return {};
    std::error_code ec;
    if (!root_exists()) {
        std::filesystem::create_directories(s_->root, ec);
        if (ec && !root_exists()) return std::unexpected(os_fail(ec.value()));
    }
    auto r = s_->open_root();
    if (!r) return std::unexpected(r.error());
    return {};
}

Result<void> DestTree::make_dirs(std::span<const std::string> parts) {
    if (auto r = make_root(); !r) return r;
    auto f = s_->folder(parts, true);
    if (!f) return std::unexpected(f.error());
    return {};
}

bool DestTree::exists(std::span<const std::string> parts) {
    if (parts.empty()) return root_exists();
    if (!root_exists()) return false;
    auto parent = s_->folder(parts.first(parts.size() - 1), false);
    if (!parent) return false;
    struct stat st {};
    return ::fstatat((*parent)->fd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

Result<PendingFile> DestTree::create_file(std::span<const std::string> parts) {
    if (parts.empty() || !valid_name(parts.back())) return std::unexpected(os_fail(EINVAL));
    auto parent = s_->folder(parts.first(parts.size() - 1), false);
    if (!parent) return std::unexpected(parent.error());
    DestFolder f;
    f.s_ = std::make_shared<const DestFolder::State>(DestFolder::State{*parent});
    return f.create_file(parts.back());
}

Result<DestFolder> DestTree::folder(std::span<const std::string> parts) {
    auto f = s_->folder(parts, false);
    if (!f) return std::unexpected(f.error());
    DestFolder out;
    out.s_ = std::make_shared<const DestFolder::State>(DestFolder::State{*f});
    return out;
}

DestFolder::DestFolder() = default;
DestFolder::DestFolder(const DestFolder&) = default;
DestFolder& DestFolder::operator=(const DestFolder&) = default;
DestFolder::~DestFolder() = default;

// A new unnamed file (or, where the file system has none, one under a hidden temporary
// name) in this folder, to be named `name` by commit().
Result<PendingFile> DestFolder::create_file(const std::string& name) const {
    if (!s_ || !valid_name(name)) return std::unexpected(os_fail(EINVAL));
    const std::shared_ptr<const Fd>& dir = s_->fd;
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

std::optional<std::vector<std::string>> names_below(const std::filesystem::path& root,
                                                    const std::filesystem::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator of the root
        while (p != path.end() && p->empty()) ++p;
        if (p == path.end() || *p != *r) return std::nullopt;
    }
    std::vector<std::string> out;
    for (; p != path.end(); ++p)
        if (!p->empty()) out.push_back(p->string());
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace tf::platform
