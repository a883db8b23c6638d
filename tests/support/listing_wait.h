#pragma once
// Pane listings on their workers, for tests: a guard that sets how long a reload waits for
// its worker (0: never, so the listing always arrives later) and a pump that runs a step
// until a tab's listing is installed (false when it was still under way after `limit`, a
// generous bound for "does not hang"), or every tab of a set of panes.
#include <chrono>
#include <functional>
#include <span>
#include <thread>

#include "pane/listing.h"
#include "pane/tab.h"
#include "remote/remote_tab.h"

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

// Runs `step` (by default the tab's own intake, as the logic step does it) until the tab
// has no listing under way.
inline bool pump_until_installed(Tab& tab, const std::function<void()>& step = {},
                                 std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (step) {
            step();
        } else {
            tab_take_local_listing(tab);
            tab_take_remote_listing(tab);
        }
        if (!tab_listing_pending(tab)) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The same for every tab of these panes (the start lists them all without waiting).
inline bool pump_until_installed(std::span<Pane> panes) {
    for (Pane& pane : panes)
        for (Tab& tab : pane.tabs)
            if (!pump_until_installed(tab)) return false;
    return true;
}

}  // namespace tf::test
