#include "app/actions/search_actions.h"

#include "app/actions/open_entry.h"
#include "app/app.h"
#include "pane/navigation.h"
#include "pane/selection.h"
#include "search/search_state.h"
#include "util/repaint.h"

namespace tf {

void open_search_here(App& app) {
    const Tab& tab = active_tab(app.active_pane());
    if (app.search) cancel_search(*app.search);
    app.search = new_search_state(tab.path);
}

void take_search_messages(App& app) {
    if (!app.search) return;
    take_search_state_messages(*app.search);
    // Late results of a cancelled search still arrive until its final count.
    if (app.search->channel) request_job_repaint();
}

void show_search_hit_in_pane(App& app, const std::filesystem::path& folder, const std::filesystem::path& file) {
    Pane& pane = app.active_pane();
    tab_navigate_to(active_tab(pane), folder, app.config.show_hidden);
    select_entry_by_name(pane, file);
}

void open_search_hit_in_editor(App& app, const std::filesystem::path& file, std::uint32_t line) {
    // The path is a local file: it opens through a side whose active tab is local, so it
    // is never taken for an archive member or a remote file.
    PaneSide side = app.active_side;
    if (!active_tab(app.pane(side)).location().allows().local_paths) {
        const PaneSide other = other_side(side);
        if (!active_tab(app.pane(other)).location().allows().local_paths) return;
        side = other;
    }
    // A hit of a content search carries its line (from 1); a name-only hit has none.
    if (line > 0) request_open_in_editor_at_line(app, side, file, line);
    else request_open_in_editor(app, side, file);
}

}  // namespace tf
