#pragma once
// Waiting for the archive workers of an App: index reads of tabs entering an archive and
// member copies. Runs their intakes (as the logic step does) until nothing is pending;
// false when work was still pending after `limit` (a generous bound for "does not hang").
#include <chrono>
#include <thread>

#include "app/actions/enter_archive.h"
#include "app/actions/open_entry.h"
#include "app/app.h"

namespace tf::test {

inline bool archive_work_pending(const App& app) {
    if (!app.member_copies.empty()) return true;
    for (const Pane& pane : app.panes)
        for (const Tab& tab : pane.tabs)
            if (tab.entering_archive) return true;
    return false;
}

inline bool wait_archive_work(App& app, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        take_archive_indexes(app);
        take_member_copies(app);
        if (!archive_work_pending(app)) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace tf::test
