/*
 * Connects the two panes to the one comparison held in `app.compare`. Opening checks both folders
 * before touching the running comparison; the other calls pass on to that state and do nothing
 * without one.
 */
#include "app/actions/compare_actions.h"

#include "app/app.h"
#include "compare/compare_state.h"
#include "util/lang.h"
#include "util/repaint.h"

namespace tf {

void open_compare_sync(App& app) {
    const Tab& left = active_tab(app.pane(PaneSide::Left));
    const Tab& right = active_tab(app.pane(PaneSide::Right));
    // The roots are checked only when both tabs have local paths; otherwise the refusal is made
    // here, and both cases share the alert below.
    Result<void> ok = left.location().allows().local_paths && right.location().allows().local_paths
                          ? check_compare_roots(left.path, right.path)
                          : Result<void>(std::unexpected(compare_roots_refused()));
    if (!ok) {
        show_alert(app, std::string(tr("Comparer et synchroniser", "Compare and sync")), ok.error().text);
        return;
    }
    // The old workers are told to stop before their state is replaced.
    if (app.compare) cancel_compare_workers(*app.compare);
    app.compare = start_compare_state(left.path, right.path);
}

void compare_sync_rescan(App& app) {
    if (app.compare) compare_state_rescan(*app.compare);
}

void spawn_checksum_job(App& app) {
    if (app.compare) compare_state_spawn_checksum(*app.compare);
}

void take_compare_messages(App& app) {
    if (app.compare && take_compare_messages(*app.compare)) request_repaint();
}

}  // namespace tf
