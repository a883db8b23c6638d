/*
 * Turns SIGTERM and SIGINT into calls of on_quit on a dedicated thread, outside signal-handler
 * limits. The signals are blocked first and the thread then takes them with sigwait. Threads
 * started later inherit the block, so this belongs before other threads start.
 */
#include "platform/quit_signals.h"

#include <pthread.h>
#include <signal.h>

#include <optional>

#include "platform/thread.h"
#include "util/latch.h"

namespace tf::platform {
namespace {

// SIGUSR2 is the watcher's own stop request.
class SignalWatcher final : public QuitSignalWatch {
public:
    explicit SignalWatcher(sigset_t set) : set_(set) {}
    // The signals stay blocked: a request arriving while the program ends is dropped.
    ~SignalWatcher() override {
        // SIGUSR2 is blocked in the thread, so it stays pending if sent while on_quit runs and the
        // next sigwait returns it.
        if (thread_id_) ::pthread_kill(*thread_id_, SIGUSR2);
        thread_.join();
    }
    Result<void> start(std::function<void()> on_quit) {
        pthread_t* id_slot = &started_id_;
        auto t = ScopedThread::start([this, id_slot, on_quit = std::move(on_quit)] {
            *id_slot = ::pthread_self();
            ready_.count_down();
            int sig = 0;
            while (sigwait(&set_, &sig) == 0) {
                if (sig == SIGUSR2) return;
                on_quit();
            }
        });
        if (!t) return std::unexpected(t.error());
        thread_ = std::move(*t);
        // Waits until the thread has stored its id, which the destructor needs for pthread_kill.
        ready_.wait();
        thread_id_ = started_id_;
        return {};
    }

private:
    sigset_t set_;
    Latch ready_{1};
    pthread_t started_id_{};
    std::optional<pthread_t> thread_id_;
    ScopedThread thread_;
};

}  // namespace

Result<std::unique_ptr<QuitSignalWatch>> watch_quit_signals(std::function<void()> on_quit) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGUSR2);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &set, &previous);
    // The mask must be set by now, as the new thread inherits it and sigwait needs its signals
    // blocked.
    auto watcher = std::make_unique<SignalWatcher>(set);
    if (auto started = watcher->start(std::move(on_quit)); !started) {
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return std::unexpected(started.error());
    }
    return std::unique_ptr<QuitSignalWatch>(std::move(watcher));
}

}  // namespace tf::platform
