// The host side of the job panels: which one is drawn, its size, and the application of
// what the user clicked, right after the panel, through the queue operations.
#include "shell/job_panels.h"

#include <algorithm>

#include "app/app.h"
#include "util/lang.h"
#include "zembops/copy_move.h"
#include "zembops/scheduler.h"

namespace tf {
namespace {

// On a system of drives, a Rename answer of a copy or move (local destinations) whose name
// the folder cannot hold (a device name, a dot or a space at its end ...) is refused with
// the rule, and the question stays open for another answer. Elsewhere, and for an empty
// name, the job itself asks again.
bool refuse_conflict_name(App& app, const ConflictAnswer& answer) {
    if (kLocalPathSyntax != PathSyntax::Drive) return false;
    const auto* rename = std::get_if<zembops::ctl::Rename>(&answer.answer);
    if (rename == nullptr || rename->new_name.empty() || zembops::is_valid_new_name(rename->new_name)) return false;
    const auto& jobs = app.job_queue.jobs;
    const auto job =
        std::find_if(jobs.begin(), jobs.end(), [&](const zembops::Job& j) { return j.id == answer.job_id; });
    if (job == jobs.end() || (job->kind != zembops::JobKind::Copy && job->kind != zembops::JobKind::Move)) return false;
    show_alert(app, std::string(tr("Renommage impossible", "Cannot rename")),
               zembops::invalid_new_name_text(rename->new_name));
    return true;
}

void apply_answers(App& app, std::optional<ConflictAnswer>& conflict, std::optional<TrashAnswer>& trash) {
    auto& jobs = app.job_queue.jobs;
    if (conflict && !refuse_conflict_name(app, *conflict))
        zembops::answer_conflict(jobs, conflict->job_id, std::move(conflict->answer));
    if (trash) zembops::answer_trash_question(jobs, trash->job_id, trash->choice);
}

// The points a row with a question needs beyond the 64 of a row: the question's own line,
// its answers (a second line of them when they wrap) and the refusal of a clashing name.
float queue_question_extra(const std::vector<zembops::Job>& jobs) {
    float extra = 0;
    for (const zembops::Job& job : jobs)
        if (!job.finished && (job.pending_conflict || job.pending_trash_question)) extra += 56.0f;
    return extra;
}

}  // namespace

void apply_progress_panel_actions(App& app, ProgressPanelActions actions) {
    apply_answers(app, actions.conflict_answer, actions.recycle_bin_answer);
    for (const auto id : actions.cancel_ids) zembops::remove_job(app.job_queue, id);
    for (const auto id : actions.pause_ids) zembops::pause_resume_job(app.job_queue.jobs, id);
    if (!actions.dismiss_ids.empty()) zembops::dismiss_jobs(app.job_queue, actions.dismiss_ids);
}

void apply_queue_panel_actions(App& app, QueuePanelActions actions) {
    apply_answers(app, actions.conflict_answer, actions.recycle_bin_answer);
    for (const auto id : actions.cancel_ids) zembops::remove_job(app.job_queue, id);
    for (const auto id : actions.start_ids) zembops::start_job_now(app.job_queue, id);
    for (const auto id : actions.pause_ids) zembops::pause_resume_job(app.job_queue.jobs, id);
    for (const auto& m : actions.move_requests) zembops::move_queued_job(app.job_queue, m.job_id, m.step);
    if (actions.pause_all) zembops::pause_or_resume_all(app.job_queue);
    if (actions.clear_finished) zembops::clear_finished_jobs(app.job_queue);
    if (actions.close) app.queue_panel_visible = false;
}

void jobs_edge_panel(App& app, PanelRegion& region) {
    auto& jobs = app.job_queue.jobs;
    if (jobs.empty()) return;
    if (app.queue_panel_visible) {
        const QueueFigures figures = queue_figures(jobs);
        QueuePanelActions actions;
        edge_panel(region, queue_panel(jobs.size(), queue_question_extra(jobs)),
                   [&](const ui::ThemePalette& palette) { transfer_queue_window(jobs, figures, palette, actions); });
        apply_queue_panel_actions(app, std::move(actions));
    } else {
        ProgressPanelActions actions;
        edge_panel(region, progress_panel(jobs.size()),
                   [&](const ui::ThemePalette& palette) { operation_progress_window(jobs, palette, actions); });
        apply_progress_panel_actions(app, std::move(actions));
    }
}

}  // namespace tf
