/*
 * Creates, duplicates and closes the tabs of a pane, and finds which location a tab shows. A new
 * tab gets its path first and is then listed, so callers receive it with that first reload already
 * requested. Closing keeps at least one tab, which active_tab relies on when it indexes without a
 * check.
 */
#include "pane/tab.h"

#include "pane/listing.h"
#include "util/lang.h"
#include "util/text_case.h"

namespace tf {

// Lower-cased and without the dot: "a.tar.GZ" gives "gz", while ".profile" and "name." give an
// empty string.
std::string extension_of_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return to_lower_full(name.substr(dot + 1));
}

Tab tab_new(std::filesystem::path path, bool show_hidden) {
    Tab tab;
    tab.path = std::move(path);
    tab_reload_listing(tab, show_hidden);
    return tab;
}

Pane new_pane(std::filesystem::path path, bool show_hidden) {
    Pane pane;
    pane.tabs.push_back(tab_new(std::move(path), show_hidden));
    pane.active = 0;
    return pane;
}

// The archive part wins when both parts are present.
const TabLocation& Tab::location() const {
    if (const TabLocation* shown = archive.location()) return *shown;
    if (const TabLocation* shown = remote.location()) return *shown;
    return local_folder_location();
}

void Tab::leave_location() {
    archive.reset();
    remote.reset();
}

std::string tab_title(const Tab& tab) { return tab.location().caption(tab); }

// Only the path is carried over, not the filter, selection, history or pin.
void duplicate_active_tab(Pane& pane, bool show_hidden) {
    pane.tabs.push_back(tab_new(active_tab(pane).path, show_hidden));
    pane.active = pane.tabs.size() - 1;
}

void close_tab(Pane& pane, std::size_t index, const StatusSink& status) {
    if (index >= pane.tabs.size()) return;
    if (pane.tabs[index].pinned) {
        if (status)
            status(
                std::string(tr("Onglet epingle : impossible de le fermer (cliquez sur son epingle pour le detacher).",
                               "Tab pinned: cannot close it (click its pin to unpin it).")));
        return;
    }
    // Tested after the pin, so a pinned tab that is alone still reports its refusal.
    if (pane.tabs.size() == 1) return;
    pane.tabs.erase(pane.tabs.begin() + static_cast<std::ptrdiff_t>(index));
    if (pane.active >= pane.tabs.size()) pane.active = pane.tabs.size() - 1;
}

}  // namespace tf
