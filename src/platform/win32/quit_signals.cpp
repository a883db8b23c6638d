#include "platform/quit_signals.h"

#include <windows.h>

#include <mutex>

#include "platform/thread.h"
#include "platform/win32/win_file.h"

// On Windows the requests to end are the console's control events: Ctrl+C, Ctrl+Break,
// the console window closed, the user logging off and the system shutting down. The system
// calls the handler on a thread of its own; the handler only counts the request, and the
// watching thread takes it.
namespace tf::platform {
namespace {

class ConsoleEventWatcher;

std::mutex g_mutex;
ConsoleEventWatcher* g_active = nullptr;

class ConsoleEventWatcher final : public QuitSignalWatch {
public:
    ConsoleEventWatcher()
        : requests_(::CreateSemaphoreW(nullptr, 0, 0x7fffffff, nullptr)),
          stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    // A close, log-off or shutdown event ends the process once its handler returns, so the
    // handler waits for the watch to be stopped by the ending program (the system allows
    // a few seconds).
    ~ConsoleEventWatcher() override {
        {
            std::lock_guard lock(g_mutex);
            if (g_active == this) g_active = nullptr;
        }
        ::SetConsoleCtrlHandler(&ConsoleEventWatcher::on_event, FALSE);
        if (stop_) ::SetEvent(stop_.get());
        thread_.join();
    }

    Result<void> start(std::function<void()> on_quit) {
        if (!requests_ || !stop_) return std::unexpected(win::last_error());
        auto t = ScopedThread::start([this, on_quit = std::move(on_quit)] {
            HANDLE waits[2] = {stop_.get(), requests_.get()};
            while (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) on_quit();
        });
        if (!t) return std::unexpected(t.error());
        thread_ = std::move(*t);
        {
            std::lock_guard lock(g_mutex);
            g_active = this;
        }
        if (!::SetConsoleCtrlHandler(&ConsoleEventWatcher::on_event, TRUE)) {
            const Error e = win::last_error();
            {
                std::lock_guard lock(g_mutex);
                g_active = nullptr;
            }
            ::SetEvent(stop_.get());
            thread_.join();
            return std::unexpected(e);
        }
        return {};
    }

private:
    static BOOL WINAPI on_event(DWORD event) {
        HANDLE stop = nullptr;
        {
            std::lock_guard lock(g_mutex);
            if (!g_active) return FALSE;  // the system's default action
            ::ReleaseSemaphore(g_active->requests_.get(), 1, nullptr);
            stop = g_active->stop_.get();
            if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) return TRUE;
        }
        // The watcher is stopped (and its event set) before it is destroyed; the wait is
        // bounded in case the program is slow to end.
        ::WaitForSingleObject(stop, 4500);
        return TRUE;
    }

    win::Handle requests_;
    win::Handle stop_;
    ScopedThread thread_;
};

}  // namespace

Result<std::unique_ptr<QuitSignalWatch>> watch_quit_signals(std::function<void()> on_quit) {
    auto watcher = std::make_unique<ConsoleEventWatcher>();
    if (auto started = watcher->start(std::move(on_quit)); !started) return std::unexpected(started.error());
    return std::unique_ptr<QuitSignalWatch>(std::move(watcher));
}

}  // namespace tf::platform
