#pragma once
// Local listings on their workers, for tests: a guard that sets how long a reload waits for
// its worker (0: never, so the listing always arrives later) and pumps that run a step
// until a tab's listing is installed (false when it was still under way after `limit`, a
// generous bound for "does not hang").
#include <chrono>
#include <functional>
#include <thread>

#include "pane/listing.h"
#include "pane/tab.h"

namespace tf::test {

class ListingBudgetGuard {
public:
    explicit ListingBudgetGuard(std::chrono::milliseconds budget) : saved_(listing_wait_budget()) {
        set_listing_wait_budget(budget);
    }
    ~ListingBudgetGuard() { set_listing_wait_budget(saved_); }
    ListingBudgetGuard(const ListingBudgetGuard&) = delete;
    ListingBudgetGuard& operator=(const ListingBudgetGuard&) = delete;

private:
    std::chrono::milliseconds saved_;
};

// Runs `step` until the tab has no listing under way.
inline bool pump_until_no_listing(Tab& tab, const std::function<void()>& step,
                                  std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        step();
        if (!tab_listing_pending(tab)) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The same with the tab's local intake as the step, as the logic step runs it.
inline bool pump_until_local_installed(Tab& tab, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return pump_until_no_listing(
        tab, [&] { tab_take_local_listing(tab); }, limit);
}

}  // namespace tf::test
