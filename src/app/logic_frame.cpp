// The per-frame logic step: every result of background work enters the App here. It
// never waits for a worker; every channel is drained with non-blocking receives.
#include "app/actions/compare_actions.h"
#include "app/actions/connect_actions.h"
#include "app/actions/disk_usage_actions.h"
#include "app/actions/enter_archive.h"
#include "app/actions/open_entry.h"
#include "app/actions/search_actions.h"
#include "app/app.h"
#include "app/conflict_names.h"
#include "app/video_intake.h"
#include "app/window_state.h"
#include "pane/listing.h"
#include "util/repaint.h"

namespace tf {
namespace {

// Whether the window is hidden now, and whether it has just come back.
struct WindowVisibility {
    bool hidden = false;
    bool just_revealed = false;
};

WindowVisibility note_window_visibility(App& app) {
    WindowVisibility v;
    v.hidden = main_window_hidden();
    v.just_revealed = !v.hidden && !app.was_shown;
    app.was_shown = !v.hidden;
    return v;
}

// Job messages, the journal records of finished jobs, scheduling, removal of ended
// jobs, repaints while jobs run, and the reload of the tabs after a job ended.
void update_jobs(App& app) {
    auto& jobs = app.job_queue.jobs;
    // A message sent while the channels are drained wakes the GUI, so none waits unread.
    set_job_messages_wake_gui(true);
    const ConflictsSeen conflicts = conflicts_seen(jobs);
    zembops::JobIntake intake = zembops::take_job_messages(jobs);
    // A name conflict that has just come offers a free name, not the clashing one.
    offer_free_names(jobs, conflicts);
    // One journal entry per finished job that carried journal information, in queue order.
    journal_record_finished_job(app.journal, std::move(intake.records));
    if (intake.any_job_ended) zembops::schedule_jobs(jobs);
    if (auto next = zembops::remove_ended_jobs(jobs, now())) request_repaint_after(*next);
    // Frames while a job is at work; while every job waits for an answer or is paused,
    // only when a message came (the workers' messages wake the GUI meanwhile).
    const zembops::JobFrames frames = zembops::job_frames(jobs, intake);
    set_job_messages_wake_gui(frames != zembops::JobFrames::EveryFrame);
    if (frames != zembops::JobFrames::None) request_job_repaint();
    if (intake.any_job_ended) {
        // The shown tabs are listed again now (on the listing worker), the other local
        // tabs when next shown; archive and remote tabs list again at once as before.
        for (Pane& pane : app.panes)
            for (std::size_t i = 0; i < pane.tabs.size(); ++i)
                tab_files_changed(pane.tabs[i], i == pane.active, app.config.show_hidden);
    }
}

}  // namespace

void app_logic_frame(App& app) {
    update_jobs(app);
    take_launch_failures(app);
    take_archive_indexes(app);
    take_member_copies(app);
    take_zip_save_answer(app);
    take_search_messages(app);
    take_compare_messages(app);
    take_connect_event(app);
    // Then thumbnails, the quick view's picture, folder sizes and disk usage, video jobs.
    collect_thumbnail_results(app.thumbnails);
    if (app.preview) (void)collect_preview_picture(*app.preview);  // the view draws what it holds
    take_folder_sizes_and_disk_usage(app);
    take_video_job_events(app);
    const WindowVisibility visibility = note_window_visibility(app);
    folder_refresh_step(app, visibility.hidden, visibility.just_revealed);
}

}  // namespace tf
