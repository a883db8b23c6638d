/*
 * Reports changes in watched folders through one completion port and one worker thread. Each
 * watched folder has an overlapped read attached to the port under its own key; when it completes,
 * the worker turns its records into paths, starts the read again and calls the handler. The mutex
 * guards the map of watches and the stop flag, shared between callers and the worker. An entry
 * leaves the map on the worker alone, once its read has come back or could not be restarted.
 */
#include "platform/dir_watcher.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/win_file.h"

namespace tf::platform {
namespace {

constexpr DWORD kNotifyFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES |
    FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION | FILE_NOTIFY_CHANGE_SECURITY;
constexpr ULONG_PTR kWakeKey = 0;  // a packet that only wakes the worker

// One watched folder: its handle and the read the system fills in.
struct Watch {
    std::filesystem::path folder;
    win::Handle dir;
    OVERLAPPED overlapped{};
    // The system writes here while a read is pending, so the watch must not be freed or moved
    // until that read completes; ReadDirectoryChangesW needs the DWORD alignment.
    alignas(DWORD) char buffer[64 * 1024];
    bool removed = false;  // unwatched: its cancelled read still has to come back
};

class ChangesWatcher final : public DirWatcher {
public:
    ChangesWatcher(HANDLE port, Handler handler) : port_(port), handler_(std::move(handler)) {
        thread_ = std::thread([this] { run(); });
    }
    ~ChangesWatcher() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (auto& [key, w] : watches_) ::CancelIoEx(w->dir.get(), &w->overlapped);
        }
        ::PostQueuedCompletionStatus(port_.get(), 0, kWakeKey, nullptr);
        // Joined with the mutex released: the worker takes it to collect each cancelled read, and
        // ends once no watch is left. Destroying the watcher from its own handler would make the
        // thread join itself.
        thread_.join();
    }

    Result<void> watch(const std::filesystem::path& folder) override {
        auto wide = win::wide_path(folder);
        if (!wide) return std::unexpected(wide.error());
        HANDLE h =
            ::CreateFileW(wide->c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        if (h == INVALID_HANDLE_VALUE) return std::unexpected(win::last_error());
        auto w = std::make_unique<Watch>();
        w->folder = folder;
        w->dir = win::Handle(h);
        BY_HANDLE_FILE_INFORMATION bh{};
        if (!::GetFileInformationByHandle(h, &bh)) return std::unexpected(win::last_error());
        // The open above succeeds on a plain file too, so the attributes decide; `w` closes the
        // handle on this and later failures.
        if (!(bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(os_error(ENOTDIR));
        std::lock_guard lock(mutex_);
        // Starts at 1 and is not reused, so a key cannot match the wake packet or an earlier
        // watch.
        const ULONG_PTR key = next_key_++;
        if (::CreateIoCompletionPort(h, port_.get(), key, 0) == nullptr) return std::unexpected(win::last_error());
        // Armed under the lock and before the insertion: a read that completes at once makes the
        // worker wait until the key is in the map. Otherwise its packet would be dropped and the
        // read never started again.
        if (!arm(*w)) return std::unexpected(win::last_error());
        watches_.emplace(key, std::move(w));
        return {};
    }

    void unwatch(const std::filesystem::path& folder) override {
        std::lock_guard lock(mutex_);
        for (auto& [key, w] : watches_) {
            // Ends one live watch per call; a folder watched twice needs two calls.
            if (w->folder == folder && !w->removed) {
                // The entry stays until its packet arrives, since the system may still use its
                // buffer. The flag also covers a read that finished before the cancel: the worker
                // then does not restart it.
                w->removed = true;
                ::CancelIoEx(w->dir.get(), &w->overlapped);
                return;
            }
        }
    }

private:
    static bool arm(Watch& w) {
        std::memset(&w.overlapped, 0, sizeof w.overlapped);
        // FALSE limits the watch to the folder's direct entries, without its subfolders.
        return ::ReadDirectoryChangesW(w.dir.get(), w.buffer, sizeof w.buffer, FALSE, kNotifyFilter, nullptr,
                                       &w.overlapped, nullptr) != 0;
    }

    void run() {
        for (;;) {
            DWORD bytes = 0;
            ULONG_PTR key = 0;
            OVERLAPPED* ov = nullptr;
            const BOOL ok = ::GetQueuedCompletionStatus(port_.get(), &bytes, &key, &ov, INFINITE);
            const DWORD code = ok ? ERROR_SUCCESS : ::GetLastError();
            if (ov == nullptr) {
                if (!ok && code != ERROR_ABANDONED_WAIT_0 && code != ERROR_INVALID_HANDLE) continue;
                std::lock_guard lock(mutex_);
                // With reads still outstanding, the wake packet does not end the loop; the last
                // cancelled read does, further down.
                if ((stopping_ && watches_.empty()) || !ok) return;
                continue;
            }
            WatchEvent out;
            out.kind = WatchEventKind::Change;
            {
                std::lock_guard lock(mutex_);
                auto it = watches_.find(key);
                if (it == watches_.end()) continue;
                Watch& w = *it->second;
                const bool overflow = !ok && code == ERROR_NOTIFY_ENUM_DIR;
                const bool gone = (!ok && !overflow) || w.removed || stopping_;
                if (!gone) {
                    if (bytes == 0 || overflow) {
                        // More changes than the buffer held: the whole folder may have changed.
                        out.paths.push_back(w.folder);
                    } else {
                        collect(w, bytes, out.paths);
                    }
                    // Only after the records are collected, because the new read reuses the same
                    // buffer.
                    if (!arm(w)) {
                        out.paths.push_back(w.folder);
                        watches_.erase(it);
                    }
                } else {
                    // The folder went away (or cannot be read any more): its watch ends, as
                    // the change it is.
                    if (ok || (code != ERROR_OPERATION_ABORTED && !w.removed && !stopping_))
                        out.paths.push_back(w.folder);
                    watches_.erase(it);
                    if (stopping_ && watches_.empty()) return;
                }
            }
            // Called without the lock, so the handler may itself call watch or unwatch.
            if (!out.paths.empty() && !stopping_now()) handler_(out);
        }
    }

    bool stopping_now() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    static void collect(const Watch& w, DWORD bytes, std::vector<std::filesystem::path>& paths) {
        std::size_t off = 0;
        for (;;) {
            if (off + sizeof(FILE_NOTIFY_INFORMATION) > bytes) break;
            FILE_NOTIFY_INFORMATION info;
            std::memcpy(&info, w.buffer + off, sizeof info);
            const std::size_t name_at = off + offsetof(FILE_NOTIFY_INFORMATION, FileName);
            // FileNameLength counts bytes and the name has no terminator: "a.txt" in the first
            // record is 10 bytes at offset 12, so at least 22 must have been returned.
            if (name_at + info.FileNameLength > bytes) break;
            std::wstring name(info.FileNameLength / sizeof(wchar_t), L'\0');
            std::memcpy(name.data(), w.buffer + name_at, info.FileNameLength);
            std::filesystem::path p = name.empty() ? w.folder : w.folder / name;
            // Drops only adjacent repeats: a, a, b, a gives a, b, a.
            if (paths.empty() || paths.back() != p) paths.push_back(std::move(p));
            if (info.NextEntryOffset == 0) break;
            off += info.NextEntryOffset;
        }
    }

    win::Handle port_;
    Handler handler_;
    std::mutex mutex_;
    bool stopping_ = false;
    ULONG_PTR next_key_ = 1;
    // Held by pointer so that each Watch keeps the address the system was given.
    std::map<ULONG_PTR, std::unique_ptr<Watch>> watches_;
    std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<DirWatcher>> make_dir_watcher(DirWatcher::Handler handler) {
    // Creates an empty port; watch() attaches each folder's handle to it later.
    HANDLE port = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (port == nullptr) return std::unexpected(win::last_error());
    return std::make_unique<ChangesWatcher>(port, std::move(handler));
}

}  // namespace tf::platform
