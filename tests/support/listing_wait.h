#pragma once
// Pane listings on their workers, for tests: the budget guard and the pumps of
// support/local_listing_wait.h, and a pump that runs a step until a tab's listing, local
// or remote, is installed (false when it was still under way after `limit`, a generous
// bound for "does not hang"), or every tab of a set of panes.
#include <chrono>
#include <functional>
#include <span>

#include "pane/listing.h"
#include "pane/tab.h"
#include "remote/remote_tab.h"
#include "support/local_listing_wait.h"

namespace tf::test {

// Runs `step` (by default the tab's own intakes, local and remote, as the logic step runs
// them) until the tab has no listing under way.
inline bool pump_until_installed(Tab& tab, const std::function<void()>& step = {},
                                 std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    if (step) return pump_until_no_listing(tab, step, limit);
    return pump_until_no_listing(
        tab,
        [&] {
            tab_take_local_listing(tab);
            tab_take_remote_listing(tab);
        },
        limit);
}

// The same for every tab of these panes (the start lists them all without waiting).
inline bool pump_until_installed(std::span<Pane> panes) {
    for (Pane& pane : panes)
        for (Tab& tab : pane.tabs)
            if (!pump_until_installed(tab)) return false;
    return true;
}

}  // namespace tf::test
