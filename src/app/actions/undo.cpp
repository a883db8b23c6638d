/*
 * Applies the result of a journal undo to the application: a follow-up job goes to the queue, the
 * tabs of both panes are listed again if files changed, and the status text comes last.
 */
#include "app/actions/undo.h"

#include "app/app.h"
#include "app/job_dispatch.h"
#include "journal/undo.h"
#include "pane/listing.h"

namespace tf {
namespace {

void carry_out(App& app, UndoOutcome outcome) {
    if (outcome.job)
        enqueue_job(app, outcome.job->kind, std::move(outcome.job->title), std::move(outcome.job->disk_keys),
                    zembops::journal_info::None{}, std::move(outcome.job->start));
    if (outcome.files_changed)
        for (Pane& pane : app.panes)
            for (Tab& tab : pane.tabs) tab_reload_listing(tab, app.config.show_hidden);
    set_status_message(app, std::move(outcome.status));
}

}  // namespace

void undo_last(App& app) { carry_out(app, undo_latest(app.journal)); }

void undo_journal_entry(App& app, std::uint64_t id) {
    // An empty result leaves the queue, the tabs and the status line as they were.
    if (auto outcome = undo_entry(app.journal, id)) carry_out(app, std::move(*outcome));
}

}  // namespace tf
