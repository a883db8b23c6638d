#include "platform/dir_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/dir_listing_faults.h"
#include "platform/linux/path_nul.h"
#include "util/lang.h"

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
    e.size = (e.kind == WalkKind::File || e.kind == WalkKind::Other) ? static_cast<std::uint64_t>(st.st_size) : 0;
    e.mtime_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    e.mtime_nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    e.device = static_cast<std::uint64_t>(st.st_dev);
    e.inode = static_cast<std::uint64_t>(st.st_ino);
}

// One entered folder: its open stream and what its `leave` call reports.
struct Frame {
    DIR* dir = nullptr;
    std::size_t path_len = 0;  // length of the folder's path in the walk's path buffer
    std::size_t names_read = 0;
    WalkEntry folder;  // views are rebuilt from the buffer when it is left
    std::size_t name_offset = 0;
};

class Walk {
public:
    Walk(const std::filesystem::path& root, const WalkOptions& options, const WalkVisitor& visitor)
        : options_(options), visitor_(visitor), faults_(current_dir_listing_faults()), path_(root.native()) {
        while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
        rel_offset_ = path_.size() + (path_ == "/" ? 0 : 1);
    }
    ~Walk() {
        for (auto& f : stack_) ::closedir(f.dir);
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    WalkEnd run() {
        if (cancelled()) return WalkEnd::Cancelled;
        if (path_.empty()) {
            report_error(path_,
                         Error{std::string(tr("Le chemin du dossier est vide", "The folder path is empty")), {}});
            return WalkEnd::Finished;
        }
        if (holds_nul(path_)) {
            report_error(path_, os_error(EINVAL));
            return WalkEnd::Finished;
        }
        struct stat st;
        if (::stat(path_.c_str(), &st) != 0) {
            report_error(path_, os_error(errno));
            return WalkEnd::Finished;
        }
        WalkEntry root;
        fill_status(root, st);
        root.path = path_;
        root_device_ = root.device;
        root.enters = root.kind == WalkKind::Folder;
        visitor_.entry(root);
        if (!root.enters) return WalkEnd::Finished;
        enter(root, 0, -1);
        while (!stack_.empty()) {
            if (cancelled()) {
                while (!stack_.empty()) pop();
                return WalkEnd::Cancelled;
            }
            step();
        }
        return WalkEnd::Finished;
    }

private:
    bool cancelled() const { return options_.cancel && options_.cancel->load(std::memory_order_relaxed); }

    void report_error(std::string_view path, const Error& e) {
        if (visitor_.error) visitor_.error(path, e);
    }

    std::optional<int> fault_open() const {
        if (faults_ && faults_->open) return faults_->open(std::filesystem::path(path_));
        return std::nullopt;
    }

    // Opens the folder whose path is the whole buffer (relative to `parent_fd`, or the
    // root when it is -1) and pushes it; when it cannot be opened, reports it and calls
    // its `leave` at once.
    void enter(const WalkEntry& folder, std::size_t name_offset, int parent_fd) {
        int fd = -1;
        int err = 0;
        if (auto e = fault_open()) {
            err = *e;
        } else {
            const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
            fd = parent_fd < 0 ? ::open(path_.c_str(), flags)
                               : ::openat(parent_fd, path_.c_str() + name_offset, flags | O_NOFOLLOW);
            if (fd < 0) err = errno;
        }
        DIR* dir = nullptr;
        if (fd >= 0) {
            dir = ::fdopendir(fd);
            if (!dir) {
                err = errno;
                ::close(fd);
            }
        }
        if (!dir) {
            report_error(path_, os_error(err));
            if (visitor_.leave) visitor_.leave(folder);
            return;
        }
        Frame f;
        f.dir = dir;
        f.path_len = path_.size();
        f.folder = folder;
        f.folder.path = {};
        f.folder.rel = {};
        f.folder.name = {};
        f.name_offset = name_offset;
        stack_.push_back(f);
    }

    void pop() {
        Frame f = stack_.back();
        stack_.pop_back();
        ::closedir(f.dir);
        path_.resize(f.path_len);
        if (visitor_.leave) {
            WalkEntry e = f.folder;
            set_views(e, f.name_offset);
            visitor_.leave(e);
        }
        if (!stack_.empty()) path_.resize(stack_.back().path_len);
    }

    void set_views(WalkEntry& e, std::size_t name_offset) const {
        e.path = path_;
        if (e.depth == 0) return;
        e.rel = std::string_view(path_).substr(rel_offset_);
        e.name = std::string_view(path_).substr(name_offset);
    }

    bool on_current_path(std::uint64_t device, std::uint64_t inode) const {
        for (const auto& f : stack_)
            if (f.folder.device == device && f.folder.inode == inode) return true;
        return false;
    }

    // Reads one name of the innermost folder and reports it, or leaves the folder at its end.
    void step() {
        Frame& top = stack_.back();
        const std::size_t parent_len = top.path_len;
        if (faults_ && faults_->read) {
            if (auto e = faults_->read(std::filesystem::path(path_), top.names_read)) {
                report_error(path_, os_error(*e));
                pop();
                return;
            }
        }
        errno = 0;
        const dirent* d = ::readdir(top.dir);
        if (d == nullptr) {
            if (errno != 0) report_error(path_, os_error(errno));
            pop();
            return;
        }
        ++top.names_read;
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) return;

        const int dir_fd = ::dirfd(top.dir);
        const std::size_t depth = stack_.size();
        if (path_.back() != '/') path_ += '/';
        const std::size_t name_offset = path_.size();
        path_ += n;

        WalkEntry e;
        e.depth = depth;
        const bool known_kind = kind_of_dtype(d->d_type, e.kind);
        if (options_.with_status || !known_kind || e.kind == WalkKind::Folder) {
            std::optional<int> fault;
            if (faults_ && faults_->status)
                fault = faults_->status(std::filesystem::path(path_.substr(0, parent_len)), n);
            struct stat st;
            const int err = fault ? *fault : (::fstatat(dir_fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno);
            if (err != 0) {
                if (err != ENOENT) report_error(path_, os_error(err));  // a vanished entry goes unsaid
                path_.resize(parent_len);
                return;
            }
            fill_status(e, st);
        }
        if (e.kind == WalkKind::Folder) {
            if (options_.one_device && e.device != root_device_) e.mount_point = true;
            else if (on_current_path(e.device, e.inode)) e.on_path = true;
            else e.enters = true;
        }
        set_views(e, name_offset);
        visitor_.entry(e);
        if (e.enters) enter(e, name_offset, dir_fd);           // may move the stack: `top` is not used below
        if (stack_.size() == depth) path_.resize(parent_len);  // not entered, or could not be opened
    }

    const WalkOptions& options_;
    const WalkVisitor& visitor_;
    std::shared_ptr<const DirListingFaults> faults_;
    std::string path_;  // the path of the innermost folder, or of the entry being reported
    std::size_t rel_offset_ = 0;
    std::uint64_t root_device_ = 0;
    std::vector<Frame> stack_;
};

}  // namespace

WalkEnd walk_dir(const std::filesystem::path& root, const WalkOptions& options, const WalkVisitor& visitor) {
    Walk walk(root, options, visitor);
    return walk.run();
}

}  // namespace tf::platform
