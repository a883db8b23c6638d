#pragma once
// Waiting for the background listings of remote tabs: takes them in (as the logic step
// does) until none is under way; false when one was still running after `limit` (a
// generous bound for "does not hang").
#include <chrono>
#include <thread>

#include "pane/listing.h"
#include "pane/tab.h"
#include "remote/remote_tab.h"

namespace tf::test {

inline bool wait_remote_listing(Tab& tab, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        tab_take_remote_listing(tab);
        if (!tab_remote_listing_pending(tab)) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

template <class Panes>
inline bool wait_remote_listings(Panes& panes, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    for (auto& pane : panes)
        for (Tab& tab : pane.tabs)
            if (!wait_remote_listing(tab, limit)) return false;
    return true;
}

}  // namespace tf::test
