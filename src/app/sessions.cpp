/*
 * Saves the layout of the two panes into numbered slots of the configuration and rebuilds the
 * panes from them. `pane_to_snapshot` and `pane_from_snapshot` convert one pane each way;
 * `save_session_slot` and `restore_session` apply them to both panes, mark the slot active and
 * save the configuration. Naming takes two steps: a begin function opens the dialog, and
 * `apply_session_name` later carries out its result. An empty optional in the list is a free slot.
 */
#include "app/sessions.h"

#include <ctime>

#include <fmt/format.h>

#include "app/app.h"
#include "app/config_paths.h"
#include "pane/listing.h"
#include "platform/fs_probe.h"
#include "util/file_time.h"
#include "util/format.h"
#include "util/lang.h"
#include "util/path_utf8.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace tf {
namespace {

TabSnapshot home_snapshot() { return TabSnapshot{default_pane_path_text(), SortColumn::Name, SortOrder::Asc, false}; }

std::string local_time_text() {
    return format_local_datetime(file_time_from_unix(static_cast<std::int64_t>(std::time(nullptr)), 0));
}

}  // namespace

std::string default_session_name(std::size_t slot) { return fmt::format("Session {}", slot + 1); }

PaneSnapshot pane_to_snapshot(const Pane& pane) {
    PaneSnapshot snap;
    for (std::size_t i = 0; i < pane.tabs.size(); ++i) {
        const Tab& tab = pane.tabs[i];
        if (!tab.location().allows().local_paths) continue;
        std::string text = path_utf8(tab.path);
        if (!is_valid_utf8(text)) continue;
        // The index is counted among the kept tabs. With local, remote, local and the third
        // active, one tab is stored so far, so `active` becomes 1, not 2. If the active tab is
        // itself skipped, `active` keeps its initial value.
        if (i == pane.active) snap.active = snap.tabs.size();
        snap.tabs.push_back(TabSnapshot{std::move(text), tab.sort_column, tab.sort_order, tab.pinned});
    }
    if (snap.tabs.empty()) {
        snap.tabs.push_back(home_snapshot());
        snap.active = 0;
    }
    return snap;
}

Pane pane_from_snapshot(const PaneSnapshot& snapshot, bool show_hidden) {
    Pane pane;
    for (const TabSnapshot& ts : snapshot.tabs) {
        std::filesystem::path folder = path_from_utf8(ts.path);
        if (!platform::is_existing_folder(folder)) folder = default_pane_path();
        // Listed once, in the tab's own order.
        Tab tab;
        tab.path = std::move(folder);
        tab.sort_column = ts.sort_column;
        tab.sort_order = ts.sort_order;
        tab.pinned = ts.pinned;
        tab_reload_listing(tab, show_hidden);
        pane.tabs.push_back(std::move(tab));
    }
    if (pane.tabs.empty()) pane.tabs.push_back(tab_new(default_pane_path(), show_hidden));
    // A stored index past the end falls on the last tab: 5 with three tabs gives 2. The
    // subtraction cannot wrap, as the line above ensures at least one tab.
    pane.active = std::min<std::size_t>(snapshot.active, pane.tabs.size() - 1);
    return pane;
}

void save_session_slot(App& app, std::size_t slot, std::string name) {
    auto& sessions = app.config.sessions;
    // Growing keeps the filled slots and adds empty ones; the list reaches at least
    // `kSessionSlots` entries, or `slot + 1` if that is more.
    if (slot >= sessions.size()) sessions.resize(std::max<std::size_t>(slot + 1, kSessionSlots));
    TabSession s;
    s.name = std::move(name);
    s.left = pane_to_snapshot(app.panes[0]);
    s.right = pane_to_snapshot(app.panes[1]);
    s.active_side = app.active_side;
    s.view_mode = app.config.view_mode;
    s.saved_at = local_time_text();
    sessions[slot] = std::move(s);
    app.config.active_session = slot;
    save_config_unreported(app.config, app.config_save);
}

void restore_session(App& app, std::size_t slot) {
    const auto& sessions = app.config.sessions;
    if (slot >= sessions.size() || !sessions[slot]) return;
    // A copy, so the steps below do not depend on the stored entry while the configuration is
    // changed and saved.
    const TabSession s = *sessions[slot];
    app.panes[0] = pane_from_snapshot(s.left, app.config.show_hidden);
    app.panes[1] = pane_from_snapshot(s.right, app.config.show_hidden);
    app.active_side = s.active_side;
    app.config.view_mode = s.view_mode;
    app.config.active_session = slot;
    save_config_unreported(app.config, app.config_save);
    set_status_message(app,
                       fmt::format(fmt::runtime(tr("Session « {} » restauree.", "Session \"{}\" restored.")), s.name));
}

void begin_new_session(App& app) {
    const auto& sessions = app.config.sessions;
    std::optional<std::size_t> slot;
    // Looks for a gap first: with slots 0 and 2 filled and 1 deleted, the new session takes 1.
    for (std::size_t i = 0; i < std::min<std::size_t>(sessions.size(), kSessionSlots); ++i) {
        if (!sessions[i]) {
            slot = i;
            break;
        }
    }
    // No gap, but the list is still short: three filled entries give slot 3, and
    // `save_session_slot` extends the list when the name is confirmed.
    if (!slot && sessions.size() < kSessionSlots) slot = sessions.size();
    if (slot) {
        app.dialog = dialog::SessionName{default_session_name(*slot), *slot, true};
        return;
    }
    set_status_message(app, std::string(tr("9 sessions au maximum : supprimez-en une avant d'en creer une nouvelle.",
                                           "9 sessions maximum: delete one before creating a new one.")));
}

void save_active_session(App& app) {
    if (!app.config.active_session) return;
    const std::size_t i = static_cast<std::size_t>(*app.config.active_session);
    const auto& sessions = app.config.sessions;
    // Saving again keeps the session's name. If the active slot is empty or past the end of the
    // list, it is filled under its default name, such as "Session 3" for index 2.
    std::string name = i < sessions.size() && sessions[i] ? sessions[i]->name : default_session_name(i);
    save_session_slot(app, i, std::move(name));
    set_status_message(app, std::string(tr("Disposition enregistree.", "Layout saved.")));
}

void begin_session_rename(App& app, std::size_t slot) {
    const auto& sessions = app.config.sessions;
    std::string name = slot < sessions.size() && sessions[slot] ? sessions[slot]->name : std::string();
    app.dialog = dialog::SessionName{std::move(name), slot, false};
}

void delete_session(App& app, std::size_t slot) {
    // Emptied, not erased, so the later sessions keep their slot numbers.
    if (slot < app.config.sessions.size()) app.config.sessions[slot].reset();
    // Otherwise `save_active_session` would fill the deleted slot again. With no active session
    // the comparison is false and nothing changes.
    if (app.config.active_session == slot) app.config.active_session.reset();
    save_config_unreported(app.config, app.config_save);
}

void apply_session_name(App& app, std::string session_name, std::size_t slot, bool is_new) {
    // A name made only of spaces becomes empty here and gets the slot's default name, for a rename
    // as well.
    std::string name = trim_unicode_space(session_name);
    if (name.empty()) name = default_session_name(slot);
    if (is_new) {
        save_session_slot(app, slot, std::move(name));
        set_status_message(app, std::string(tr("Session enregistree.", "Session saved.")));
        return;
    }
    auto& sessions = app.config.sessions;
    // Renaming a slot that holds no session changes nothing and saves nothing.
    if (slot < sessions.size() && sessions[slot]) {
        sessions[slot]->name = std::move(name);
        save_config_unreported(app.config, app.config_save);
    }
}

void session_key(App& app, std::size_t slot) {
    const auto& sessions = app.config.sessions;
    if (slot < sessions.size() && sessions[slot]) {
        restore_session(app, slot);
        return;
    }
    save_session_slot(app, slot, default_session_name(slot));
    set_status_message(app, std::string(tr("Session enregistree.", "Session saved.")));
}

}  // namespace tf
