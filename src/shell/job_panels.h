#pragma once
// The two bottom panels of the job queue and their host side.
//
// The operations panel (`operation_progress_window`) shows every job with its header and
// its waiting badge, question, progress or summary; the queue panel
// (`transfer_queue_window`) shows one compact row per job with the controls that act on
// the queue. Neither changes anything while it draws: clicks go into an actions record
// that the host applies right after the panel, through the queue operations, in a fixed
// order. The UI step calls `jobs_edge_panel`, which picks the panel, sizes it and applies
// its actions.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "shell/job_panel_text.h"
#include "ui/edge_panels.h"
#include "ui/palette.h"
#include "zembops/job.h"

namespace tf {

struct App;

struct ConflictAnswer {
    std::uint64_t job_id = 0;
    zembops::JobControl answer;
};
struct TrashAnswer {
    std::uint64_t job_id = 0;
    zembops::TrashChoice choice = zembops::TrashChoice::Skip;
};

// What the operations panel collected in one frame (a later answer replaces an earlier one).
struct ProgressPanelActions {
    std::optional<ConflictAnswer> conflict_answer;
    std::optional<TrashAnswer> recycle_bin_answer;
    std::vector<std::uint64_t> cancel_ids;
    std::vector<std::uint64_t> pause_ids;
    std::vector<std::uint64_t> dismiss_ids;
};

struct MoveRequest {
    std::uint64_t job_id = 0;
    int step = 0;  // +1 one place later, -1 one place earlier
};

// What the queue panel collected in one frame.
struct QueuePanelActions {
    std::optional<ConflictAnswer> conflict_answer;
    std::optional<TrashAnswer> recycle_bin_answer;
    std::vector<std::uint64_t> cancel_ids;
    std::vector<std::uint64_t> start_ids;
    std::vector<std::uint64_t> pause_ids;
    std::vector<MoveRequest> move_requests;
    bool pause_all = false;
    bool clear_finished = false;
    bool close = false;
};

// --- the operations panel ---
// Draws every job in list order into the current window (a scroll area of its own);
// writes only the jobs' `conflict_name` (the rename field) and what was found of it.
void operation_progress_window(std::vector<zembops::Job>& jobs, const ui::ThemePalette& palette,
                               ProgressPanelActions& actions);
// The button row of a conflict question: Rename, Replace, Replace all, Skip, Skip all,
// Cancel all.
void op_conflict_prompt(zembops::Job& job, const ui::ThemePalette& palette, ProgressPanelActions& actions);
// The button row of a trash question: the five answers.
void op_delete_prompt(const zembops::Job& job, const ui::ThemePalette& palette, ProgressPanelActions& actions);

// --- the queue panel ---
void transfer_queue_window(std::vector<zembops::Job>& jobs, const QueueFigures& figures,
                           const ui::ThemePalette& palette, QueuePanelActions& actions);
// The right part of the footer: Clear finished, then Pause all / Resume all.
void queue_toolbar(const QueueFigures& figures, const ui::ThemePalette& palette, QueuePanelActions& actions);
// Replace, Skip, Rename.
void queue_conflict_prompt(zembops::Job& job, const ui::ThemePalette& palette, QueuePanelActions& actions);
// The four answers other than Cancel all.
void queue_delete_prompt(const zembops::Job& job, const ui::ThemePalette& palette, QueuePanelActions& actions);

// --- the host side ---
// In this order: the conflict answer, the trash answer, the removals, the pauses and
// resumes, then the dismissals.
void apply_progress_panel_actions(App& app, ProgressPanelActions actions);
// In this order: the conflict answer, the trash answer, the removals, the starts, the
// pauses and resumes, the moves, pause or resume all, clear finished, then close.
void apply_queue_panel_actions(App& app, QueuePanelActions actions);

// The job panel of the UI step: nothing while the job list is empty; else the queue panel
// while it is turned on, otherwise the operations panel, cut from the bottom of `region`,
// then its actions applied.
void jobs_edge_panel(App& app, PanelRegion& region);

}  // namespace tf
