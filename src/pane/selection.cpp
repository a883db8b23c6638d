/*
 * Moves a tab's cursor and edits its selection, then turns both into the paths a command works on.
 * The cursor is an index into the rows while the selection holds paths, so the two are checked
 * against the current rows separately. Code that places the cursor also sets scroll_to_cursor.
 */
#include "pane/selection.h"

#include <algorithm>

namespace tf {

void move_cursor(Pane& pane, std::int64_t step) {
    Tab& tab = active_tab(pane);
    if (tab.entries.empty()) return;
    const auto last = static_cast<std::int64_t>(tab.entries.size() - 1);
    // Signed arithmetic lets a step pass the top: cursor 2 with step -5 gives -3, which the clamp
    // turns into 0.
    std::int64_t target = static_cast<std::int64_t>(tab.cursor) + step;
    target = std::clamp<std::int64_t>(target, 0, last);
    tab.cursor = static_cast<std::size_t>(target);
    tab.scroll_to_cursor = true;
}

void set_cursor(Pane& pane, std::size_t index) {
    Tab& tab = active_tab(pane);
    if (index >= tab.entries.size()) return;
    tab.cursor = index;
    tab.scroll_to_cursor = true;
}

void toggle_selection(Pane& pane) {
    Tab& tab = active_tab(pane);
    if (tab.cursor < tab.entries.size() && !tab.entries[tab.cursor].is_parent) {
        const std::filesystem::path p = tab.entries[tab.cursor].path();
        auto it = tab.selection.find(p);
        if (it != tab.selection.end()) tab.selection.erase(it);
        else tab.selection.insert(p);
    }
    // Runs for the parent row too, so repeated toggling steps past it; on the last row the cursor
    // stays put.
    if (!tab.entries.empty()) {
        tab.cursor = std::min(tab.cursor + 1, tab.entries.size() - 1);
        tab.scroll_to_cursor = true;
    }
}

void tab_select_all(Tab& tab) {
    for (const RowView e : tab.entries)
        if (!e.is_parent) tab.selection.insert(e.path());
}

void tab_clear_selection(Tab& tab) { tab.selection.clear(); }

void select_entry_by_name(Pane& pane, const std::filesystem::path& path) { tab_select_entry(active_tab(pane), path); }

// When no row matches, the old selection and cursor are left as they were.
void tab_select_entry(Tab& tab, const std::filesystem::path& path) {
    for (std::size_t i = 0; i < tab.entries.size(); ++i) {
        if (tab.entries[i].path_is(path)) {
            tab.selection.clear();
            tab.selection.insert(path);
            tab.cursor = i;
            tab.scroll_to_cursor = true;
            return;
        }
    }
}

std::vector<std::filesystem::path> selection_to_paths(const Tab& tab) {
    std::vector<std::filesystem::path> out;
    if (tab.selection.empty()) return out;
    std::string buf;
    for (const RowView e : tab.entries)
        if (!e.is_parent && tab.selection.contains(e.path_bytes(buf))) out.push_back(e.path());
    return out;
}

std::vector<std::filesystem::path> tab_selected_paths(const Tab& tab) {
    auto out = selection_to_paths(tab);
    // A selection whose paths are all absent from the rows also comes back empty here and falls
    // through to the cursor row.
    if (!out.empty()) return out;
    if (tab.cursor < tab.entries.size() && !tab.entries[tab.cursor].is_parent)
        out.push_back(tab.entries[tab.cursor].path());
    return out;
}

}  // namespace tf
