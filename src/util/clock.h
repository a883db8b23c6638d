#pragma once
// The monotonic clock behind an injectable source, so tests advance time instead of sleeping.
#include <chrono>
#include <functional>

namespace tf {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// The process-wide source of "now". Tests replace it with a ManualClock.
Instant now();
void set_clock_source(std::function<Instant()> source);  // empty function = real clock

class ManualClock {
public:
    ManualClock() : t_(Clock::now()) {
        set_clock_source([this] { return t_; });
    }
    ~ManualClock() { set_clock_source({}); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    void advance(Clock::duration d) { t_ += d; }
    Instant get() const { return t_; }

private:
    Instant t_;
};

}  // namespace tf
