#pragma once
// The stand-in tests put in place of a system facility (a dialog, the launcher, the drag
// loop), set and called from any thread.
#include <mutex>
#include <optional>
#include <utility>

namespace tf::platform::detail {

template <class Fn>
class TestHook {
public:
    // An empty function puts the system's facility back.
    void set(Fn fn) {
        std::lock_guard lock(mutex_);
        fn_ = std::move(fn);
    }
    // The stand-in's answer when one is set (called under the lock), else nullopt.
    template <class... A>
    auto call(A&&... args) -> std::optional<decltype(std::declval<Fn&>()(std::forward<A>(args)...))> {
        std::lock_guard lock(mutex_);
        if (!fn_) return std::nullopt;
        return fn_(std::forward<A>(args)...);
    }

private:
    std::mutex mutex_;
    Fn fn_;
};

}  // namespace tf::platform::detail
