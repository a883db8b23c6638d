/*
 * Turns a copy or move request into a job in the App's queue. `start_copy_move` reads both panes
 * and then follows one of two routes: between local folders it passes paths to
 * `enqueue_copy_move_job`, otherwise it asks the non-local side's location to build a
 * `LocationJob`. Both routes meet in `enqueue_job`, which hands the pieces to the job engine.
 * Combinations that cannot be served stop at `refuse`, before anything is queued.
 */
#include "app/job_dispatch.h"

#include <fmt/format.h>

#include "app/app.h"
#include "pane/selection.h"
#include "util/lang.h"
#include "util/path_compare.h"
#include "util/path_utf8.h"
#include "zembops/job_start.h"
#include "zembops/scheduler.h"

namespace tf {
namespace {

void refuse(App& app, std::string_view text) {
    show_alert(app, std::string(tr("Action impossible", "Action not allowed")), std::string(text));
}

// Queues the location's job, or refuses with its text.
void enqueue_or_refuse(App& app, Result<LocationJob> job) {
    // An error ends here with its alert, so the dereference below always has a job to move from.
    if (!job) return refuse(app, job.error().text);
    enqueue_location_job(app, std::move(*job));
}

}  // namespace

void enqueue_job(App& app, zembops::JobKind kind, std::string title, std::vector<std::string> disk_keys,
                 zembops::JobJournalInfo journal_info, zembops::StartFn start) {
    zembops::enqueue_job(app.job_queue, kind, std::move(title), std::move(disk_keys), std::move(journal_info),
                         std::move(start));
}

void enqueue_copy_move_job(App& app, bool is_move, std::vector<std::filesystem::path> sources,
                           std::filesystem::path destination) {
    // A separate list, because `sources` is still needed as it was: two sources give three paths
    // here, and the destination's disk counts towards the keys as well.
    std::vector<std::filesystem::path> keyed = sources;
    keyed.push_back(destination);
    std::vector<std::string> keys = zembops::disk_keys_of(keyed);
    const std::string verb(is_move ? tr("Deplacer", "Move") : tr("Copier", "Copy"));
    std::string title = fmt::format("{} {} {}", verb, tr("vers", "to"), path_display(destination));
    zembops::JobJournalInfo info;
    if (is_move) info = zembops::journal_info::Move{sources, destination, {}};
    else info = zembops::journal_info::Copy{sources, destination};
    const bool verify = !is_move && app.config.verify_after_copy;
    // This moves from both path arguments, so the keys, title and journal information that read
    // them have to be built above.
    auto start = zembops::start_fn_copy_move(std::move(sources), std::move(destination), is_move, verify);
    enqueue_job(app, is_move ? zembops::JobKind::Move : zembops::JobKind::Copy, std::move(title), std::move(keys),
                std::move(info), std::move(start));
}

void enqueue_location_job(App& app, LocationJob job) {
    enqueue_job(app, job.kind, std::move(job.title), std::move(job.disk_keys), std::move(job.journal_info),
                std::move(job.start));
}

void start_copy_move(App& app, bool is_move) {
    const Tab& source = active_tab(app.active_pane());
    const Tab& destination = active_tab(app.pane(other_side(app.active_side)));
    std::vector<std::filesystem::path> sources = tab_selected_paths(source);
    if (sources.empty()) return;
    // Tested before the locations are looked at, so F5 or F6 with both panes on one folder gets
    // this text whatever kind of location it is.
    if (paths_equal(source.path, destination.path)) {
        refuse(app, tr("La source et la destination sont identiques. Changez le dossier de l'autre panneau.",
                       "Source and destination are the same. Change the other pane's folder."));
        return;
    }
    const std::string_view move_not_supported =
        tr("Deplacement non pris en charge entre local et distant/archive. Utilisez Copier (F5) puis supprimez la "
           "source separement.",
           "Move not supported between local and remote/archive. Use Copy (F5) then delete the source separately.");
    const std::string_view between_virtual =
        tr("Copie directe entre deux emplacements distants ou archives non prise en charge. Passez par un dossier "
           "local.",
           "Direct copy between two remote or archive locations is not supported. Go through a local folder.");
    // Between two local folders: the job engine's copy or move. Otherwise one side is a
    // local folder and the other side's location does the copy.
    const TabLocation& from = source.location();
    const TabLocation& to = destination.location();
    const bool from_local = from.allows().local_paths;
    const bool to_local = to.allows().local_paths;
    if (from_local && to_local) {
        enqueue_copy_move_job(app, is_move, std::move(sources), destination.path);
        return;
    }
    if (from_local) {
        // Comes before the move test: F6 into a location that takes no copies shows that
        // location's own reason, not the advice to use Copy, which would be refused too.
        if (!to.allows().copy_in) return refuse(app, to.copy_in_refusal_text());
        if (is_move) return refuse(app, move_not_supported);
        return enqueue_or_refuse(app, to.copy_in_job(destination, std::move(sources)));
    }
    // The source is not local from here on. With neither side local, a move also gets this text,
    // since the Copy suggested by the next refusal would not work either.
    if (!to_local) return refuse(app, between_virtual);
    if (is_move) return refuse(app, move_not_supported);
    enqueue_or_refuse(app, from.copy_out_job(source, sources, destination.path, app.config.verify_after_copy));
}

}  // namespace tf
