/*
 * Moves a tab between folders and derives texts and lists from its paths. A move sets tab.path
 * first and asks for the listing afterwards, because the reload takes only the tab and the hidden
 * flag. Ordinary moves push the folder left onto tab.back and empty tab.forward, while
 * step_history shifts folders between the two stacks.
 */
#include "pane/navigation.h"

#include "pane/listing.h"
#include "platform/fs_probe.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"

namespace tf {

void tab_list_afresh(Tab& tab, bool show_hidden) {
    tab.filter.clear();
    tab.focus_filter = false;
    tab.cursor = 0;
    tab.selection.clear();
    tab_reload_listing(tab, show_hidden);
    tab.scroll_to_cursor = true;
}

void tab_navigate_to(Tab& tab, const std::filesystem::path& path, bool show_hidden) {
    if (paths_equal(path, tab.path)) {
        tab_reload_listing(tab, show_hidden);
        return;
    }
    if (!tab.location().holds(tab, path)) return;
    // `path` must not refer into tab.back or tab.forward: both are changed before it is copied.
    tab.back.push_back(std::move(tab.path));
    tab.forward.clear();
    tab.path = path;
    tab_list_afresh(tab, show_hidden);
}

void tab_go_parent(Tab& tab, bool show_hidden) {
    if (auto exit = tab.location().exit_folder(tab)) {
        tab.path = std::move(*exit);
        tab.leave_location();
        // Both histories go with the location, so Back cannot lead into what was just left.
        tab.back.clear();
        tab.forward.clear();
        tab_list_afresh(tab, show_hidden);
        return;
    }
    if (auto parent = path_parent(tab.path)) tab_navigate_to(tab, *parent, show_hidden);
}

void tab_open_folder(Tab& tab, const std::filesystem::path& path, bool show_hidden) {
    const TabLocation& where = tab.location();
    // For a path outside a location that has an exit folder, the tab lands on that exit folder,
    // not on `path`.
    if (!where.holds(tab, path) && where.exit_folder(tab)) {
        tab_go_parent(tab, show_hidden);
        return;
    }
    tab_navigate_to(tab, path, show_hidden);
}

namespace {

// With back [A, B] and C shown, going back shows B and leaves back [A], forward [C]; going forward
// is the same with the stacks swapped.
void step_history(Tab& tab, std::vector<std::filesystem::path>& from, std::vector<std::filesystem::path>& to,
                  bool show_hidden) {
    if (from.empty()) return;
    std::filesystem::path target = std::move(from.back());
    from.pop_back();
    to.push_back(std::move(tab.path));
    tab.path = std::move(target);
    tab.cursor = 0;
    tab.selection.clear();
    tab_reload_listing(tab, show_hidden);
    tab.scroll_to_cursor = true;
}

}  // namespace

void tab_go_back(Tab& tab, bool show_hidden) { step_history(tab, tab.back, tab.forward, show_hidden); }

void tab_go_forward(Tab& tab, bool show_hidden) { step_history(tab, tab.forward, tab.back, show_hidden); }

// Base /a/b and path /a/b/c/d give "c/d". A path outside the base gives an empty text, as does the
// base itself.
std::string relative_slash_path(const std::filesystem::path& base, const std::filesystem::path& path) {
    std::string out;
    if (!path_is_under(path, base)) return out;
    const std::string& text = path_utf8(path);
    const auto names = path_names(text);
    const std::size_t skip = path_names(path_utf8(base)).size();
    for (std::size_t i = skip; i < names.size(); ++i) {
        if (names[i] == "..") continue;
        if (!out.empty()) out.push_back('/');
        append_lossy_utf8(out, names[i]);
    }
    return out;
}

// Goes through the left pane's tabs, then the right's, each history from its newest folder, so the
// order is by tab and not by time across tabs.
std::vector<std::filesystem::path> recent_folders(const Pane& left, const Pane& right) {
    constexpr std::size_t kMax = 8;
    std::vector<std::filesystem::path> taken;
    const std::filesystem::path* excluded[2] = {&active_tab(left).path, &active_tab(right).path};
    for (const Pane* pane : {&left, &right}) {
        for (const Tab& tab : pane->tabs) {
            if (!tab.location().allows().local_paths) continue;
            for (auto it = tab.back.rbegin(); it != tab.back.rend(); ++it) {
                const std::filesystem::path& p = *it;
                if (paths_equal(p, *excluded[0]) || paths_equal(p, *excluded[1])) continue;
                bool seen = false;
                for (const auto& t : taken)
                    if (paths_equal(t, p)) seen = true;
                if (seen) continue;
                // A virtual path left in a local tab's history never reaches the file system.
                if (is_virtual_path(p)) continue;
                // Asked last because it goes to the disk: folders shown, already taken or virtual
                // are skipped without it.
                if (!platform::is_existing_folder(p)) continue;
                taken.push_back(p);
                if (taken.size() == kMax) return taken;
            }
        }
    }
    return taken;
}

}  // namespace tf
