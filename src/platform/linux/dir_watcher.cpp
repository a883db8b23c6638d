#include "platform/dir_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/path_nul.h"

namespace tf::platform {
namespace {

constexpr std::uint32_t kAccessMask = IN_ACCESS | IN_OPEN | IN_CLOSE_NOWRITE;
constexpr std::uint32_t kWatchMask = IN_ALL_EVENTS | IN_ONLYDIR | IN_EXCL_UNLINK;

// What a folder's path leads to: a watch follows that folder, not the path.
struct FolderIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FolderIdentity&) const = default;
};

std::optional<FolderIdentity> identity_of(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
    return FolderIdentity{st.st_dev, st.st_ino};
}

// The mount table of the process, whose changes poll() tells (proc(5)); -1 when it cannot
// be opened, and mounts are then seen only through the unmount events of the watches.
int open_mount_table() { return ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC); }

class InotifyWatcher final : public DirWatcher {
public:
    InotifyWatcher(int ino, int stop, Handler handler)
        : ino_(ino), stop_(stop), mounts_(open_mount_table()), handler_(std::move(handler)) {
        thread_ = std::thread([this] { run(); });
    }
    ~InotifyWatcher() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(stop_, &one, sizeof one);
        thread_.join();
        ::close(ino_);
        ::close(stop_);
        if (mounts_ >= 0) ::close(mounts_);
    }

    Result<void> watch(const std::filesystem::path& folder) override {
        if (holds_nul(folder)) return std::unexpected(os_error(EINVAL));
        std::lock_guard lock(mutex_);
        const int wd = inotify_add_watch(ino_, folder.c_str(), kWatchMask);
        if (wd < 0) return std::unexpected(os_error(errno));
        Watched w{folder, wd, identity_of(folder)};
        auto it = find(folder);
        if (it != folders_.end()) *it = std::move(w);
        else folders_.push_back(std::move(w));
        return {};
    }

    void unwatch(const std::filesystem::path& folder) override {
        std::lock_guard lock(mutex_);
        auto it = find(folder);
        if (it == folders_.end()) return;
        const int wd = it->wd;
        folders_.erase(it);
        drop_watch(wd);
    }

private:
    struct Watched {
        std::filesystem::path folder;
        int wd = -1;  // -1 once the system dropped the watch (the folder or its file system went)
        std::optional<FolderIdentity> identity;  // what the path led to when the watch was made
    };

    std::vector<Watched>::iterator find(const std::filesystem::path& folder) {
        return std::find_if(folders_.begin(), folders_.end(), [&](const Watched& w) { return w.folder == folder; });
    }

    // Ends the system's watch unless another folder's path leads to the same folder (a
    // second path through a bind mount shares the watch).
    void drop_watch(int wd) {
        if (wd < 0) return;
        if (std::none_of(folders_.begin(), folders_.end(), [&](const Watched& w) { return w.wd == wd; }))
            inotify_rm_watch(ino_, wd);
    }

    void run() {
        alignas(inotify_event) char buf[64 * 1024];
        pollfd fds[3] = {{ino_, POLLIN, 0}, {stop_, POLLIN, 0}, {mounts_, POLLPRI, 0}};
        for (;;) {
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            if (fds[2].revents & (POLLPRI | POLLERR)) mounts_changed();
            if (fds[0].revents == 0) continue;
            const ssize_t len = ::read(ino_, buf, sizeof buf);
            if (len <= 0) continue;
            for (ssize_t off = 0; off < len;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
                off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                deliver(*ev);
            }
        }
    }

    // A mount or an unmount may put another folder under a watched path: the folder first
    // watched stays watched (a bind mount's source, say) while the path shows another one,
    // and no watch event tells. Every watched path that leads elsewhere now, or nowhere, is
    // a change of its folder; its watch moves to what the path leads to.
    void mounts_changed() {
        std::vector<std::filesystem::path> paths;
        {
            std::lock_guard lock(mutex_);
            for (const Watched& w : folders_) paths.push_back(w.folder);
        }
        std::vector<std::pair<std::filesystem::path, std::optional<FolderIdentity>>> now;
        for (auto& p : paths) {
            auto id = identity_of(p);
            now.emplace_back(std::move(p), id);
        }
        WatchEvent out;
        {
            std::lock_guard lock(mutex_);
            for (auto& [folder, id] : now) {
                auto it = find(folder);
                if (it == folders_.end()) continue;
                // Still the folder watched, or still nothing where a folder went before.
                if ((it->wd >= 0 && id && it->identity == id) || (it->wd < 0 && !id && !it->identity)) continue;
                const int old = std::exchange(it->wd, -1);
                drop_watch(old);
                it->identity = id;
                if (id) it->wd = inotify_add_watch(ino_, folder.c_str(), kWatchMask);
                out.paths.push_back(folder);
            }
        }
        if (!out.paths.empty()) handler_(out);
    }

    void deliver(const inotify_event& ev) {
        WatchEvent out;
        {
            std::lock_guard lock(mutex_);
            if (ev.mask & IN_Q_OVERFLOW) {
                // Events were lost: every watched folder may have changed.
                for (const Watched& w : folders_) out.paths.push_back(w.folder);
            } else {
                for (Watched& w : folders_) {
                    if (w.wd != ev.wd) continue;
                    out.paths.push_back(ev.len > 0 ? w.folder / ev.name : w.folder);
                    // The system ended the watch (the folder was removed, or its file system
                    // unmounted): a later mount change may bring one back.
                    if (ev.mask & IN_IGNORED) w.wd = -1;
                }
            }
        }
        const bool access_only = (ev.mask & kAccessMask) != 0 && (ev.mask & ~(kAccessMask | IN_ISDIR)) == 0;
        out.kind = access_only ? WatchEventKind::Access : WatchEventKind::Change;
        if (!out.paths.empty()) handler_(out);
    }

    int ino_;
    int stop_;
    int mounts_;
    Handler handler_;
    std::mutex mutex_;
    std::vector<Watched> folders_;
    std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<DirWatcher>> make_dir_watcher(DirWatcher::Handler handler) {
    const int ino = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (ino < 0) return std::unexpected(os_error(errno));
    const int stop = eventfd(0, EFD_CLOEXEC);
    if (stop < 0) {
        const int e = errno;
        ::close(ino);
        return std::unexpected(os_error(e));
    }
    return std::make_unique<InotifyWatcher>(ino, stop, std::move(handler));
}

}  // namespace tf::platform
