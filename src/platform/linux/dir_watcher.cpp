#include "platform/dir_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include <thread>
#include "platform/linux/path_nul.h"

namespace tf::platform {
namespace {

constexpr std::uint32_t kAccessMask = IN_ACCESS | IN_OPEN | IN_CLOSE_NOWRITE;
constexpr std::uint32_t kWatchMask = IN_ALL_EVENTS | IN_ONLYDIR | IN_EXCL_UNLINK;

class InotifyWatcher final : public DirWatcher {
public:
    InotifyWatcher(int ino, int stop, Handler handler) : ino_(ino), stop_(stop), handler_(std::move(handler)) {
        thread_ = std::thread([this] { run(); });
    }
    ~InotifyWatcher() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(stop_, &one, sizeof one);
        thread_.join();
        ::close(ino_);
        ::close(stop_);
    }

    Result<void> watch(const std::filesystem::path& folder) override {
        if (holds_nul(folder)) return std::unexpected(os_error(EINVAL));
        std::lock_guard lock(mutex_);
        const int wd = inotify_add_watch(ino_, folder.c_str(), kWatchMask);
        if (wd < 0) return std::unexpected(os_error(errno));
        folders_[wd] = folder;
        return {};
    }

    void unwatch(const std::filesystem::path& folder) override {
        std::lock_guard lock(mutex_);
        for (auto it = folders_.begin(); it != folders_.end(); ++it) {
            if (it->second == folder) {
                inotify_rm_watch(ino_, it->first);
                folders_.erase(it);
                return;
            }
        }
    }

private:
    void run() {
        alignas(inotify_event) char buf[64 * 1024];
        pollfd fds[2] = {{ino_, POLLIN, 0}, {stop_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            const ssize_t len = ::read(ino_, buf, sizeof buf);
            if (len <= 0) continue;
            for (ssize_t off = 0; off < len;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
                off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                deliver(*ev);
            }
        }
    }

    void deliver(const inotify_event& ev) {
        WatchEvent out;
        {
            std::lock_guard lock(mutex_);
            if (ev.mask & IN_Q_OVERFLOW) {
                // Events were lost: every watched folder may have changed.
                for (const auto& [wd, folder] : folders_) out.paths.push_back(folder);
            } else {
                auto it = folders_.find(ev.wd);
                if (it == folders_.end()) return;
                out.paths.push_back(ev.len > 0 ? it->second / ev.name : it->second);
                if (ev.mask & IN_IGNORED) folders_.erase(it);
            }
        }
        const bool access_only = (ev.mask & kAccessMask) != 0 && (ev.mask & ~(kAccessMask | IN_ISDIR)) == 0;
        out.kind = access_only ? WatchEventKind::Access : WatchEventKind::Change;
        if (!out.paths.empty()) handler_(out);
    }

    int ino_;
    int stop_;
    Handler handler_;
    std::mutex mutex_;
    std::map<int, std::filesystem::path> folders_;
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
