#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/thread.h"
#include "platform/thread_guard.h"

// The threads made through the standard library, the same on both systems.
namespace tf::platform {

void detail::run_guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "worker thread: %s\n", e.what());
    } catch (...) {
        std::fputs("worker thread: unknown exception\n", stderr);
    }
}

namespace {

using detail::run_guarded;

Error thread_error(const std::system_error& e) {
    const int code = e.code().value() != 0 ? e.code().value() : EAGAIN;
    return os_error(code);
}

}  // namespace

struct ScopedThread::Impl {
    std::thread thread;
};

// Through each system's own start of a detached thread (platform/<system>/thread.cpp): on
// Windows a std::thread detached as soon as it is made is now and then lost by the MinGW-w64
// threads library, its body never run (under Wine on two busy cores, one start in a few
// hundred).
Result<void> spawn_detached(std::function<void()> body) {
    if (!spawn_detached_thread(std::move(body))) return std::unexpected(os_error(EAGAIN));
    return {};
}

Result<ScopedThread> ScopedThread::start(std::function<void()> body) {
    ScopedThread t;
    t.impl_ = std::make_unique<Impl>();
    try {
        t.impl_->thread = std::thread([body = std::move(body)] { run_guarded(body); });
    } catch (const std::system_error& e) {
        return std::unexpected(thread_error(e));
    }
    return t;
}

ScopedThread::ScopedThread() = default;
ScopedThread::ScopedThread(ScopedThread&&) noexcept = default;

ScopedThread& ScopedThread::operator=(ScopedThread&& o) noexcept {
    if (this != &o) {
        join();
        impl_ = std::move(o.impl_);
    }
    return *this;
}

ScopedThread::~ScopedThread() { join(); }

void ScopedThread::join() {
    if (impl_ && impl_->thread.joinable()) impl_->thread.join();
}

bool ScopedThread::joinable() const { return impl_ && impl_->thread.joinable(); }

}  // namespace tf::platform
