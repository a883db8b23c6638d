#include "app/folder_refresh.h"

#include "app/app.h"
#include "pane/listing.h"
#include "platform/thread.h"
#include "util/path_utf8.h"
#include "util/repaint.h"
#include "util/text_case.h"

namespace tf {
namespace {

using namespace std::chrono_literals;

constexpr auto kSettleQuiet = 400ms;
constexpr auto kSettleMaxAge = 2s;
constexpr auto kHandlerRepaint = 450ms;
constexpr auto kListingPoll = 100ms;
constexpr auto kUncoveredRelist = 30s;

void mark(DirWatchState& state, const std::filesystem::path& path, Instant at) {
    auto [it, inserted] = state.changed.try_emplace(watch_key(path), ChangeTimes{at, at});
    if (!inserted) it->second.last = at;
}

// Values that live for one step.
struct RefreshFrame {
    bool window_hidden = false;
    bool just_revealed = false;
    std::array<std::optional<std::filesystem::path>, 2> shown_folders;
    std::optional<Clock::duration> repaint_deadline;

    void want_frame_within(Clock::duration d) {
        if (d < Clock::duration::zero()) d = Clock::duration::zero();
        if (!repaint_deadline || d < *repaint_deadline) repaint_deadline = d;
    }
};

bool is_wanted(const RefreshFrame& f, const std::filesystem::path& folder) {
    for (const auto& s : f.shown_folders)
        if (s && paths_equal(*s, folder)) return true;
    return false;
}

// The answers come first: a granted watch covers its folder, a refused one leaves it to
// be listed by time, and listed again now, since its changes since the request went
// unseen. An answer to a request made before the latest one of its folder is stale.
void take_watch_answers(FolderRefresh& r, const RefreshFrame& f) {
    for (WatchAnswer& a : r.dir_watcher->take_answers()) {
        auto it = r.watch_requested.find(a.folder);
        if (it == r.watch_requested.end() || it->second != a.request) continue;
        r.watch_requested.erase(it);
        if (a.granted) {
            r.watched_folders.insert(std::move(a.folder));
            continue;
        }
        for (int side = 0; side < 2; ++side)
            if (f.shown_folders[side] && paths_equal(*f.shown_folders[side], a.folder)) r.reload_pending[side] = true;
        r.unwatchable_folders.insert(std::move(a.folder));
    }
}

void rearm_dir_watcher(FolderRefresh& r, const RefreshFrame& f) {
    if (!r.dir_watcher) return;
    take_watch_answers(r, f);
    for (auto it = r.watched_folders.begin(); it != r.watched_folders.end();) {
        if (is_wanted(f, *it)) {
            ++it;
        } else {
            r.dir_watcher->unwatch(*it);
            it = r.watched_folders.erase(it);
        }
    }
    for (auto it = r.watch_requested.begin(); it != r.watch_requested.end();) {
        if (is_wanted(f, it->first)) {
            ++it;
        } else {
            r.dir_watcher->unwatch(it->first);
            it = r.watch_requested.erase(it);
        }
    }
    std::erase_if(r.unwatchable_folders, [&](const auto& p) { return !is_wanted(f, p); });
    for (const auto& s : f.shown_folders) {
        if (!s || r.watched_folders.contains(*s) || r.watch_requested.contains(*s) ||
            r.unwatchable_folders.contains(*s))
            continue;
        r.watch_requested[*s] = r.dir_watcher->watch(*s);
    }
}

void poll_folder_changes(FolderRefresh& r, const RefreshFrame& f) {
    const auto& [left, right] = f.shown_folders;
    const bool changed_left = left && dir_watch_poll(*r.watch_state, *left);
    bool changed_right = false;
    if (right)
        changed_right = left && paths_equal(*left, *right) ? changed_left : dir_watch_poll(*r.watch_state, *right);
    r.reload_pending[0] = r.reload_pending[0] || changed_left;
    r.reload_pending[1] = r.reload_pending[1] || changed_right;
    // Records of paths no pane shows would otherwise pile up for ever.
    dir_watch_prune(*r.watch_state);
}

// A folder whose watch is asked for counts as covered until the answer says otherwise.
bool covered_by_watcher(const App& app, const std::filesystem::path& folder) {
    const FolderRefresh& r = app.folder_refresh;
    if (!r.watched_folders.contains(folder) && !r.watch_requested.contains(folder)) return false;
    if (path_display(folder).starts_with("\\\\")) return false;
    // Changes on a network file system need not reach the watcher: folders there are
    // re-listed by time even when a watch was granted.
    for (const auto& drive : app.drives)
        if (drive.is_network && path_is_under(folder, drive.mount)) return false;
    return true;
}

void start_listing(App& app, int side, const std::filesystem::path& folder, RefreshFrame& f) {
    FolderRefresh& r = app.folder_refresh;
    const Tab& tab = active_tab(app.panes[side]);
    // The tab's own listing may have read the folder before the change: this one starts
    // once that one is in, so the change is never installed under older rows.
    if (tab_listing_pending(tab)) {
        r.reload_pending[side] = true;
        f.want_frame_within(kListingPoll);
        return;
    }
    auto [tx, rx] = make_channel<SortedListing>();
    const bool show_hidden = app.config.show_hidden;
    // Sorted on the worker by the shown tab's order (sorted again at install if it changed).
    const SortColumn column = tab.sort_column;
    const SortOrder order = tab.sort_order;
    if (!platform::spawn_detached_thread([tx = std::move(tx), folder, show_hidden, column, order]() mutable {
            sorted_listing_thread(std::move(tx), folder, show_hidden, column, order);
        }))
        return;  // no thread now: the pane's rules apply again next frame
    r.listing_receivers[side] = PendingListing{std::move(rx), folder, tab.listing_generation};
    r.reload_pending[side] = false;
    f.want_frame_within(kListingPoll);
}

void refresh_pane_listing(App& app, int side, RefreshFrame& f) {
    FolderRefresh& r = app.folder_refresh;
    const Instant t = now();
    if (auto& pending = r.listing_receivers[side]) {
        SortedListing result;
        switch (pending->receiver.try_recv(result)) {
            case RecvStatus::Empty: f.want_frame_within(kListingPoll); return;
            case RecvStatus::Closed: pending.reset(); break;
            case RecvStatus::Value: {
                const std::filesystem::path folder = std::move(pending->folder);
                const std::uint64_t pending_generation = pending->tab_generation;
                pending.reset();
                Tab& tab = active_tab(app.panes[side]);
                // Rows installed since this listing began come from a listing begun after it
                // (none begins while one is under way), as does one still under way: the
                // older rows are dropped.
                const bool superseded = tab.listing_generation != pending_generation || tab_listing_pending(tab);
                if (tab.location().allows().local_paths && paths_equal(tab.path, folder) && !superseded)
                    tab_apply_sorted_listing(tab, std::move(result), true);
                r.background_listings[side] = BackgroundListing{folder, t};
                break;
            }
        }
    }
    const auto& shown = f.shown_folders[side];
    if (!shown) {
        r.background_listings[side].reset();
        r.reload_pending[side] = false;
        return;
    }
    Instant since;
    auto& last = r.background_listings[side];
    if (last && paths_equal(last->folder, *shown)) {
        since = last->at;
    } else {
        last = BackgroundListing{*shown, t};
        since = t;
        r.reload_pending[side] = false;
        dir_watch_forget(*r.watch_state, *shown);
    }
    if (f.window_hidden) return;
    if (covered_by_watcher(app, *shown)) {
        if (r.reload_pending[side]) start_listing(app, side, *shown, f);
        return;
    }
    const bool has_elapsed = since <= t;
    const auto elapsed = has_elapsed ? t - since : Clock::duration::zero();
    if (f.just_revealed || (has_elapsed && elapsed >= kUncoveredRelist) || r.reload_pending[side]) {
        start_listing(app, side, *shown, f);
    } else {
        f.want_frame_within(has_elapsed ? kUncoveredRelist - elapsed : Clock::duration(kUncoveredRelist));
    }
}

// Local and remote tabs list on workers (the worker asks for a frame when done); every tab
// of both panes takes in its finished listing, the hidden ones too. A shown tab whose
// listing went stale (a job ended while it was hidden) is listed again.
void take_tab_listings(App& app, RefreshFrame& f) {
    for (Pane& pane : app.panes) {
        if (active_tab(pane).listing_stale) tab_reload_listing(active_tab(pane), app.config.show_hidden);
        for (Tab& tab : pane.tabs) {
            tab_take_listing(tab);
            if (tab_listing_pending(tab)) f.want_frame_within(kListingPoll);
        }
    }
}

}  // namespace

void folder_refresh_start(FolderRefresh& refresh) {
    refresh.watch_state = std::make_shared<DirWatchState>();
    std::weak_ptr<DirWatchState> weak = refresh.watch_state;
    auto watcher = platform::make_dir_watcher([weak](const platform::WatchEvent& ev) {
        if (auto state = weak.lock()) dir_watch_event_handler(*state, ev);
    });
    if (watcher) refresh.dir_watcher = std::make_unique<DirWatchRequests>(std::move(*watcher));
}

void folder_refresh_step(App& app, bool window_hidden, bool just_revealed) {
    RefreshFrame f;
    f.window_hidden = window_hidden;
    f.just_revealed = just_revealed;
    for (int i = 0; i < 2; ++i) {
        const Tab& tab = active_tab(app.panes[i]);
        if (tab.location().allows().local_paths) f.shown_folders[i] = tab.path;
    }
    rearm_dir_watcher(app.folder_refresh, f);
    poll_folder_changes(app.folder_refresh, f);
    refresh_pane_listing(app, 0, f);
    refresh_pane_listing(app, 1, f);
    take_tab_listings(app, f);
    if (f.repaint_deadline) request_repaint_after(*f.repaint_deadline);
}

std::string watch_key(const std::filesystem::path& path) {
    std::string text = path_display(path);
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return to_lower_full(text);
}

void dir_watch_event_handler(DirWatchState& state, const platform::WatchEvent& event) {
    if (event.kind == platform::WatchEventKind::Access) return;
    const Instant at = now();
    {
        std::lock_guard lock(state.mutex);
        for (const auto& p : event.paths) {
            if (p.has_parent_path() && p.parent_path() != p) mark(state, p.parent_path(), at);
            mark(state, p, at);
        }
    }
    request_repaint_after(kHandlerRepaint);
}

bool dir_watch_poll(DirWatchState& state, const std::filesystem::path& folder) {
    std::lock_guard lock(state.mutex);
    auto it = state.changed.find(watch_key(folder));
    if (it == state.changed.end()) return false;
    const Instant t = now();
    const auto quiet = it->second.last > t ? Clock::duration::zero() : t - it->second.last;
    const auto age = it->second.first > t ? Clock::duration::zero() : t - it->second.first;
    if (quiet < kSettleQuiet && age < kSettleMaxAge) {
        request_repaint_after(kSettleQuiet);
        return false;
    }
    state.changed.erase(it);
    return true;
}

void dir_watch_forget(DirWatchState& state, const std::filesystem::path& folder) {
    std::lock_guard lock(state.mutex);
    state.changed.erase(watch_key(folder));
}

void dir_watch_prune(DirWatchState& state) {
    const Instant t = now();
    std::lock_guard lock(state.mutex);
    std::erase_if(state.changed, [&](const auto& kv) { return kv.second.last <= t - kSettleMaxAge; });
}

}  // namespace tf
