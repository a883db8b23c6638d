#pragma once
// A count that threads wait on until it reaches zero, on a mutex and a condition variable.
// The program waits for other threads with this (or with a condition variable of its own),
// never with std::latch, std::barrier, the semaphores or std::atomic's wait: in MinGW-w64's
// libstdc++ 12 those wait through a table of mutexes and condition variables shared by
// every address: the waiter looks at the value before it takes the table's mutex, and the
// notify does not take that mutex, so a change and its wake-up that come between the look
// and the sleep are lost and the waiter sleeps for ever (on Linux they wait on a futex,
// which does not lose it).
// scripts/check_layout.sh refuses them.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tf {

class Latch {
public:
    explicit Latch(std::ptrdiff_t count) : count_(count) {}
    Latch(const Latch&) = delete;
    Latch& operator=(const Latch&) = delete;

    // Takes `n` from the count; at zero every waiter goes on. Below zero it stays at zero.
    void count_down(std::ptrdiff_t n = 1) {
        bool open = false;
        {
            std::lock_guard lock(mutex_);
            count_ = count_ > n ? count_ - n : 0;
            open = count_ == 0;
        }
        if (open) zero_.notify_all();
    }
    // Whether the count is zero, without waiting.
    bool try_wait() const {
        std::lock_guard lock(mutex_);
        return count_ == 0;
    }
    void wait() const {
        std::unique_lock lock(mutex_);
        zero_.wait(lock, [&] { return count_ == 0; });
    }
    // True once the count is zero, false when it still was not after `limit`.
    template <class Rep, class Period>
    bool wait_for(std::chrono::duration<Rep, Period> limit) const {
        std::unique_lock lock(mutex_);
        return zero_.wait_for(lock, limit, [&] { return count_ == 0; });
    }
    void arrive_and_wait(std::ptrdiff_t n = 1) {
        count_down(n);
        wait();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable zero_;
    std::ptrdiff_t count_;
};

}  // namespace tf
