/*
 * Takes journal entries back, either on disk at once or by handing the caller a job to queue.
 * undo_latest picks an entry and passes its id to undo_entry, which sorts out undone and refused
 * entries and then dispatches on the kind of operation. The direct undos check the disk first and
 * return a Result whose error text becomes the status line. Moves and trash entries instead build
 * an UndoJob. The undone flag is set after a direct undo succeeded, but for a job as soon as it is
 * built, before its outcome is known.
 */
#include "journal/undo.h"

#include <set>

#include <fmt/format.h>

#include "journal/rename_plan.h"
#include "platform/file_ops.h"
#include "util/lang.h"
#include "util/path_compare.h"
#include "util/path_utf8.h"
#include "zembops/job_start.h"
#include "zembops/scheduler.h"

namespace tf {
namespace {

namespace fsx = platform;
using Path = std::filesystem::path;

// The pattern is chosen by language at run time, so the compiler cannot check it: both texts must
// hold a single {} for the path, since one placeholder too many throws while formatting.
std::string fill(std::string_view fr, std::string_view en, const Path& p) {
    return fmt::format(fmt::runtime(tr(fr, en)), path_display(p));
}

std::string text_gone(const Path& p) {
    return fill("\u00ab {} \u00bb n'existe plus : annulation impossible", "\"{}\" no longer exists: undo not possible",
                p);
}
std::string text_gone_at_destination(const Path& p) {
    return fill("\u00ab {} \u00bb n'existe plus a destination : annulation refusee",
                "\"{}\" no longer exists at destination: undo refused", p);
}
std::string text_occupied_overwrite(const Path& p) {
    return fill("\u00ab {} \u00bb existe deja : annulation refusee pour ne pas l'ecraser",
                "\"{}\" already exists: undo refused to avoid overwriting it", p);
}
std::string text_occupied(const Path& p) {
    return fill("\u00ab {} \u00bb existe deja : annulation refusee", "\"{}\" already exists: undo refused", p);
}
std::string text_not_a_folder(const Path& p) {
    return fill("\u00ab {} \u00bb n'est plus un dossier : annulation refusee",
                "\"{}\" is no longer a folder: undo refused", p);
}
std::string text_not_empty(const Path& p) {
    return fill("\u00ab {} \u00bb n'est plus vide (des elements y ont ete ajoutes depuis) : annulation refusee",
                "\"{}\" is no longer empty (items were added since): undo refused", p);
}
std::string text_modified(const Path& p) {
    return fill("\u00ab {} \u00bb a ete modifie depuis sa creation : annulation refusee",
                "\"{}\" was modified since it was created: undo refused", p);
}
std::string text_step(const Path& p, const std::string& error) {
    return fmt::format("{} : {}", path_display(p), error);
}

// An outcome of text alone: files_changed stays false and there is no job, so the caller has
// nothing to list again or to queue.
UndoOutcome say(std::string status) { return UndoOutcome{std::move(status), false, std::nullopt}; }

// "Cannot undo: {}" without a final period: the failures of the checks and file calls.
UndoOutcome report_failure(const std::string& why) {
    return say(fmt::format(fmt::runtime(tr("Annulation impossible : {}", "Cannot undo: {}")), why));
}
// "Cannot undo: {}." with the reason of an entry's status.
UndoOutcome report_refusal(std::string_view reason) {
    return say(fmt::format(fmt::runtime(tr("Annulation impossible : {}.", "Cannot undo: {}.")), reason));
}

std::string_view status_reason(JournalStatus status) {
    switch (status) {
        case JournalStatus::NothingToUndo: return tr("rien a defaire", "nothing to undo");
        case JournalStatus::ErrorsOccurred: return tr("des erreurs sont survenues", "errors occurred");
        case JournalStatus::Irreversible: return "irreversible";
        // Callers ask for a reason only when they refuse, so this case merely falls through to the
        // empty text.
        case JournalStatus::Undoable: break;
    }
    return {};
}

// An item exists when its metadata can be read, links followed.
bool item_exists(const Path& p) { return fsx::stat_info(p).has_value(); }

Result<void> fail(std::string text) { return std::unexpected(Error{std::move(text), std::nullopt}); }

// Both checks exist to give a precise text before anything is touched. item_exists follows links,
// so a name held by a broken link counts as free in the second check, and the rename call then
// decides.
Result<void> undo_rename(const journal_op::Rename& op) {
    if (!item_exists(op.to)) return fail(text_gone(op.to));
    if (item_exists(op.from)) return fail(text_occupied_overwrite(op.from));
    if (auto r = fsx::rename_noreplace(op.to, op.from); !r) return fail(r.error().text);
    return {};
}

Result<void> undo_create_folder(const journal_op::CreateFolder& op) {
    auto followed = fsx::stat_info(op.path);
    if (!followed) return fail(text_gone(op.path));
    // The followed metadata of a link to a folder also says Directory, so the entry itself is read
    // too: a link that has taken the folder's place is refused, not removed.
    auto itself = fsx::lstat_info(op.path);
    if (followed->type != fsx::FileType::Directory || !itself || itself->type == fsx::FileType::Symlink)
        return fail(text_not_a_folder(op.path));
    if (!fsx::remove_dir(op.path)) return fail(text_not_empty(op.path));
    return {};
}

Result<void> undo_create_file(const journal_op::CreateFile& op) {
    auto info = fsx::stat_info(op.path);
    if (!info) return fail(text_gone(op.path));
    // Size is the only test: a file that has received even one byte since its creation is kept,
    // and the undo is refused.
    if (info->size != 0) return fail(text_modified(op.path));
    if (auto r = fsx::remove_file(op.path); !r) return fail(r.error().text);
    return {};
}

// The temporary name lies in the folder of the new name, or in "." when the path has no parent.
// The index keeps the items of one batch apart: item 2 gets a name ending in _2. The plan, both
// steps and put_back each work the name out again, so they must pass the same path and the same
// index.
Path undo_temp_path(const Path& beside, std::size_t i) {
    const Path folder = path_parent(beside).value_or(Path("."));
    return path_join(folder, fmt::format(".tarnwickfiler_undo_tmp_{}", i));
}

// Items still under a temporary name after a failure go back to their new names (which
// they left a moment ago); the text says which could not.
std::string put_back(const std::vector<std::pair<Path, Path>>& renames, const std::vector<std::size_t>& in_temp) {
    std::string left;
    // One item that cannot go back does not stop the others. Each failure adds its own note, and
    // an empty result means that all of them went back.
    for (std::size_t i : in_temp) {
        const Path tmp = undo_temp_path(renames[i].second, i);
        if (fsx::rename_noreplace(tmp, renames[i].second)) continue;
        left += fmt::format(fmt::runtime(tr(" (\u00ab {} \u00bb reste sous le nom temporaire \u00ab {} \u00bb)",
                                            " (\"{}\" kept the temporary name \"{}\")")),
                            path_display(renames[i].second), path_display(tmp));
    }
    return left;
}

// Goes through temporary names because the names of a batch may overlap. Take a batch that swapped
// a and b, with renames {a, b} and {b, a}: taking b straight back to a would find a occupied. Here
// b goes to temporary 0 and a to temporary 1, then temporary 0 becomes a and temporary 1 becomes
// b.
Result<void> undo_batch_rename(const journal_op::BatchRename& op, const std::filesystem::path& plan_folder) {
    const auto& renames = op.renames;
    PathSet new_names;
    for (const auto& [from, to] : renames) new_names.insert(to);
    // The whole batch is checked before the plan is written and the first item renamed, so a
    // refusal here leaves every name as it was.
    for (const auto& [from, to] : renames) {
        if (!item_exists(to)) return fail(text_gone(to));
        // An occupied old name is accepted when its holder is itself part of the batch, because
        // the first step moves that holder away. In the swap of a and b, a exists but is also a
        // new name, so it passes; a file from outside the batch that now sits on a refuses the
        // undo.
        if (item_exists(from) && !paths_equal(from, to) && !new_names.contains(from)) return fail(text_occupied(from));
    }
    // The plan is on disk before the first step: a kill anywhere below leaves names that
    // the next start gives back (see recover_rename_plans).
    std::vector<RenamePlanItem> planned;
    // The plan describes the undo, not the original batch, so the pair is turned round: the name
    // before is the item's present one (second) and the name after is its old one (first).
    for (std::size_t i = 0; i < renames.size(); ++i)
        planned.push_back(RenamePlanItem{renames[i].second, undo_temp_path(renames[i].second, i), renames[i].first});
    // The plan object must live until the function returns. Its destructor removes the plan from
    // disk, so on a failure put_back runs while the plan is still kept.
    auto plan = RenamePlan::start(plan_folder, std::move(planned));
    if (!plan)
        return fail(fmt::format(fmt::runtime(tr("le plan du renommage n'a pas pu etre ecrit : {}",
                                                "could not write the plan of the rename: {}")),
                                plan.error().text));
    // Indices of the items under a temporary name, in batch order. The first step returns at its
    // first failure, so once it is complete this holds 0 to n-1 and position i is item i.
    std::vector<std::size_t> in_temp;
    for (std::size_t i = 0; i < renames.size(); ++i) {
        const Path& to = renames[i].second;
        auto r = fsx::rename_noreplace(to, undo_temp_path(to, i));
        RenamePlan::step_done();
        // The item that failed never left its name and is not in in_temp. If item 2 fails, only
        // items 0 and 1 are put back.
        if (!r) return fail(text_step(to, r.error().text) + put_back(renames, in_temp));
        in_temp.push_back(i);
    }
    (void)plan->enter_step_two();  // unmarked, a kill now takes the undo back instead
    // By now every item of the batch has left its new name, so an old name that was also a new
    // name of the batch has been vacated.
    for (std::size_t i = 0; i < renames.size(); ++i) {
        const Path& from = renames[i].first;
        auto r = fsx::rename_noreplace(undo_temp_path(renames[i].second, i), from);
        RenamePlan::step_done();
        if (!r) {
            // Items before i already have their old names and keep them; item i and those after it
            // are still temporary and go back to their new names. With four items and a failure at
            // i = 1, item 0 stays undone and items 1, 2 and 3 are put back.
            std::vector<std::size_t> rest(in_temp.begin() + static_cast<std::ptrdiff_t>(i), in_temp.end());
            return fail(text_step(from, r.error().text) + put_back(renames, rest));
        }
    }
    return {};
}

// Checks the entry and builds the move-back job. Every refusal comes before the entry is marked,
// so a refused undo can be asked for again.
UndoOutcome undo_move(JournalEntry& entry, const journal_op::Move& op) {
    for (const auto& item : op.items)
        if (!path_last_name(item))
            return report_failure(std::string(tr("chemin sans nom de fichier", "path without a file name")));
    // What the job actually moved goes back, item by item, to where it came from; the
    // job's own cleanup then removes the folders it emptied.
    for (const auto& pair : op.moved)
        if (!fsx::lstat_info(pair.destination)) return report_failure(text_gone_at_destination(pair.destination));
    // The parent of the first item stands for the origin in the title and the disk keys only. The
    // job gets op.moved, where each pair carries its own source.
    const std::optional<Path> origin = op.items.empty() ? std::nullopt : path_parent(op.items.front());
    if (!origin)
        return say(
            std::string(tr("Annulation impossible : chemin d'origine inconnu.", "Cannot undo: origin path unknown.")));
    if (op.moved.empty()) return report_refusal(status_reason(JournalStatus::NothingToUndo));
    // Covers both ends of the move: where the items are now and the folders they return to.
    // Repeated folders are passed on as they are.
    std::vector<Path> keyed;
    for (const auto& pair : op.moved) {
        keyed.push_back(pair.destination);
        if (auto parent = path_parent(pair.source)) keyed.push_back(*parent);
    }
    keyed.push_back(*origin);
    std::string title =
        fmt::format(fmt::runtime(tr("Annuler le deplacement vers {}", "Undo the move to {}")), path_display(*origin));
    // Marked before the job has run, so a second request for this entry gets nothing from
    // undo_entry instead of a second job.
    entry.undone = true;
    return UndoOutcome{std::string(tr("Deplacement annule.", "Move undone.")), false,
                       UndoJob{zembops::JobKind::Move, std::move(title), zembops::disk_keys_of(keyed),
                               zembops::start_fn_move_back(op.moved)}};
}

UndoOutcome undo_trash(JournalEntry& entry, const journal_op::Trash& op) {
    std::string title = fmt::format(
        fmt::runtime(tr("Restaurer {} element(s) depuis la Corbeille", "Restore {} item(s) from the Recycle Bin")),
        op.items.size());
    // Marked when the job is handed out, as in undo_move. Nothing about the items is checked here,
    // and the disk keys are left empty.
    entry.undone = true;
    return UndoOutcome{
        std::string(tr("Restauration depuis la Corbeille lancee.", "Restore from the Recycle Bin started.")), false,
        UndoJob{zembops::JobKind::Restore, std::move(title), {}, zembops::spawn_trash_restore_job(op.items)}};
}

}  // namespace

UndoOutcome undo_latest(Journal& journal) {
    // The entry is taken whatever its status, so one that cannot be undone answers with its
    // refusal and older entries behind it are not tried.
    if (const JournalEntry* e = latest_open_entry(journal.entries)) {
        if (auto outcome = undo_entry(journal, e->id)) return std::move(*outcome);
    }
    return say(std::string(tr("Rien a annuler.", "Nothing to undo.")));
}

std::optional<UndoOutcome> undo_entry(Journal& journal, std::uint64_t id) {
    JournalEntry* entry = find_journal_entry(journal.entries, id);
    // No value means there is nothing to report; a refusal, by contrast, is an outcome with a text
    // for the status line.
    if (entry == nullptr || entry->undone) return std::nullopt;
    if (entry->status != JournalStatus::Undoable) return report_refusal(status_reason(entry->status));
    // Moves and trash entries are handled before the visit because they return a job and mark the
    // entry themselves. The operations below share a Result<void> and are marked in one place.
    if (auto* mv = std::get_if<journal_op::Move>(&entry->op)) return undo_move(*entry, *mv);
    if (auto* trash = std::get_if<journal_op::Trash>(&entry->op)) return undo_trash(*entry, *trash);
    Result<void> done = std::visit(
        [&](const auto& op) -> Result<void> {
            using T = std::decay_t<decltype(op)>;
            // The visitor is compiled for every alternative of the operation, so Move and Trash
            // also fall under the last branch, although at run time they have returned above.
            if constexpr (std::is_same_v<T, journal_op::Rename>) return undo_rename(op);
            else if constexpr (std::is_same_v<T, journal_op::CreateFolder>) return undo_create_folder(op);
            else if constexpr (std::is_same_v<T, journal_op::CreateFile>) return undo_create_file(op);
            else if constexpr (std::is_same_v<T, journal_op::BatchRename>)
                return undo_batch_rename(op, journal.plan_folder);
            else  // a copy or a permanent deletion
                return fail(
                    std::string(tr("cette operation ne peut pas etre annulee", "this operation cannot be undone")));
        },
        entry->op);
    // The entry stays open after a failure, so the undo can be tried again once the obstacle is
    // gone.
    if (!done) return report_failure(done.error().text);
    entry->undone = true;
    return UndoOutcome{std::string(tr("Operation annulee.", "Operation undone.")), true, std::nullopt};
}

}  // namespace tf
