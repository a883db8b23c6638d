#pragma once
// Waiting for a state that other threads or processes bring about: `done` is asked again
// and again (it may also run a step of the program, as a logic step does) until it holds.
// The limit is a generous bound for "does not hang", never a measure: a loaded machine
// may keep a worker off the processor for seconds.
#include <chrono>
#include <functional>
#include <thread>

namespace tf::test {

inline constexpr std::chrono::seconds kPollLimit{60};

// True once `done` held; false when it still did not after `limit`.
inline bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kPollLimit,
                       std::chrono::milliseconds pause = std::chrono::milliseconds(1)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace tf::test
