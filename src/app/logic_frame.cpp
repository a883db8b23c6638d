// The per-frame logic step: every result of background work enters the App here. It
// never waits for a worker; every channel is drained with non-blocking receives.
#include <thread>

#include "app/app.h"
#include "ui/helpers.h"
#include "app/window_state.h"
#include "pane/listing.h"
#include "app/actions/disk_usage_actions.h"
#include "app/actions/enter_archive.h"
#include "app/actions/open_entry.h"
#include "app/video_intake.h"
#include "util/lossy_utf8.h"
#include "util/repaint.h"

namespace tf {
namespace {

using namespace std::chrono_literals;

constexpr auto kListingPoll = 100ms;
constexpr auto kUncoveredRelist = 30s;

// Values that live for one call of the logic step.
struct LogicFrame {
    bool window_hidden = false;
    bool just_revealed = false;
    std::array<std::optional<std::filesystem::path>, 2> shown_folders;
    std::optional<Clock::duration> repaint_deadline;

    void want_frame_within(Clock::duration d) {
        if (d < Clock::duration::zero()) d = Clock::duration::zero();
        if (!repaint_deadline || d < *repaint_deadline) repaint_deadline = d;
    }
};

void note_window_visibility(App& app, LogicFrame& f) {
    f.window_hidden = main_window_hidden();
    f.just_revealed = !f.window_hidden && !app.was_shown;
    app.was_shown = !f.window_hidden;
    for (int i = 0; i < 2; ++i) {
        const Tab& tab = active_tab(app.panes[i]);
        if (tab.is_local()) f.shown_folders[i] = tab.path;
    }
}

bool is_wanted(const LogicFrame& f, const std::filesystem::path& folder) {
    for (const auto& s : f.shown_folders)
        if (s && paths_equal(*s, folder)) return true;
    return false;
}

void rearm_dir_watcher(App& app, const LogicFrame& f) {
    if (!app.dir_watcher) return;
    for (auto it = app.watched_folders.begin(); it != app.watched_folders.end();) {
        if (is_wanted(f, *it)) {
            ++it;
        } else {
            app.dir_watcher->unwatch(*it);
            it = app.watched_folders.erase(it);
        }
    }
    std::erase_if(app.unwatchable_folders, [&](const auto& p) { return !is_wanted(f, p); });
    for (const auto& s : f.shown_folders) {
        if (!s || app.watched_folders.contains(*s) || app.unwatchable_folders.contains(*s)) continue;
        if (app.dir_watcher->watch(*s))
            app.watched_folders.insert(*s);
        else
            app.unwatchable_folders.insert(*s);
    }
}

void poll_folder_changes(App& app, const LogicFrame& f) {
    const auto& [left, right] = f.shown_folders;
    const bool changed_left = left && dir_watch_poll(*app.watch_state, *left);
    bool changed_right = false;
    if (right) changed_right = left && paths_equal(*left, *right) ? changed_left : dir_watch_poll(*app.watch_state, *right);
    app.reload_pending[0] = app.reload_pending[0] || changed_left;
    app.reload_pending[1] = app.reload_pending[1] || changed_right;
    // Records of paths no pane shows would otherwise pile up for ever.
    dir_watch_prune(*app.watch_state);
}

bool covered_by_watcher(const App& app, const std::filesystem::path& folder) {
    if (!app.watched_folders.contains(folder)) return false;
    if (lossy_utf8(folder.native()).starts_with("\\\\")) return false;
    // Changes on a network file system need not reach the watcher: folders there are
    // re-listed by time even when a watch was granted.
    for (const auto& drive : app.drives)
        if (drive.is_network && path_is_under(folder, drive.mount)) return false;
    return true;
}

void start_listing(App& app, int side, const std::filesystem::path& folder, LogicFrame& f) {
    auto [tx, rx] = make_channel<ListingResult>();
    try {
        std::thread(listing_thread, std::move(tx), folder, app.config.show_hidden).detach();
    } catch (const std::system_error&) {
        return;  // no thread now: the pane's rules apply again next frame
    }
    app.listing_receivers[side] = PendingListing{std::move(rx), folder};
    app.reload_pending[side] = false;
    f.want_frame_within(kListingPoll);
}

void refresh_pane_listing(App& app, int side, LogicFrame& f) {
    const Instant t = now();
    if (auto& pending = app.listing_receivers[side]) {
        ListingResult result;
        switch (pending->receiver.try_recv(result)) {
            case RecvStatus::Empty:
                f.want_frame_within(kListingPoll);
                return;
            case RecvStatus::Closed:
                pending.reset();
                break;
            case RecvStatus::Value: {
                const std::filesystem::path folder = std::move(pending->folder);
                pending.reset();
                Tab& tab = active_tab(app.panes[side]);
                if (tab.is_local() && paths_equal(tab.path, folder)) tab_apply_listing(tab, std::move(result), true);
                app.background_listings[side] = BackgroundListing{folder, t};
                break;
            }
        }
    }
    const auto& shown = f.shown_folders[side];
    if (!shown) {
        app.background_listings[side].reset();
        app.reload_pending[side] = false;
        return;
    }
    Instant since;
    auto& last = app.background_listings[side];
    if (last && paths_equal(last->folder, *shown)) {
        since = last->at;
    } else {
        last = BackgroundListing{*shown, t};
        since = t;
        app.reload_pending[side] = false;
        dir_watch_forget(*app.watch_state, *shown);
    }
    if (f.window_hidden) return;
    if (covered_by_watcher(app, *shown)) {
        if (app.reload_pending[side]) start_listing(app, side, *shown, f);
        return;
    }
    const bool has_elapsed = since <= t;
    const auto elapsed = has_elapsed ? t - since : Clock::duration::zero();
    if (f.just_revealed || (has_elapsed && elapsed >= kUncoveredRelist) || app.reload_pending[side]) {
        start_listing(app, side, *shown, f);
    } else {
        f.want_frame_within(has_elapsed ? kUncoveredRelist - elapsed : Clock::duration(kUncoveredRelist));
    }
}

// Job messages, the journal records of finished jobs, scheduling, removal of ended
// jobs, repaints while jobs run, and the reload of every tab after a job ended.
void update_jobs(App& app) {
    auto& jobs = app.job_queue.jobs;
    zembops::JobIntake intake = zembops::take_job_messages(jobs);
    // One journal entry per finished job that carried journal information, in queue order.
    journal_record_finished_job(app.journal, std::move(intake.records));
    if (intake.any_job_ended) zembops::schedule_jobs(jobs);
    if (auto next = zembops::remove_ended_jobs(jobs, now())) request_repaint_after(*next);
    if (intake.any_job_unfinished) ui::request_job_repaint();
    if (intake.any_job_ended) {
        for (Pane& pane : app.panes)
            for (Tab& tab : pane.tabs) tab_reload_listing(tab, app.config.show_hidden);
    }
}

}  // namespace

void app_logic_frame(App& app) {
    LogicFrame f;
    update_jobs(app);
    take_launch_failures(app);
    take_archive_indexes(app);
    take_member_copies(app);
    // The search and compare intakes, the connection result and thumbnails come here, each
    // with its own subsystem; then folder sizes and disk usage; then video jobs.
    take_folder_sizes_and_disk_usage(app);
    take_video_job_events(app);
    note_window_visibility(app, f);
    rearm_dir_watcher(app, f);
    poll_folder_changes(app, f);
    refresh_pane_listing(app, 0, f);
    refresh_pane_listing(app, 1, f);
    if (f.repaint_deadline) request_repaint_after(*f.repaint_deadline);
}

}  // namespace tf
