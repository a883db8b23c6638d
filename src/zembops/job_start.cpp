/*
 * Wraps the inputs of copy, move, deletion and restore jobs in closures that launch the worker
 * when called, and picks the handle titles. Making a closure runs nothing: the scheduler keeps it
 * in the job until the job may start. A call gives the captured inputs away, so each closure
 * serves once.
 */
#include "zembops/job_start.h"

#include <memory>

#include "util/lang.h"
#include "zembops/copy_move.h"
#include "zembops/delete_job.h"
#include "zembops/restore_job.h"

namespace zembops {

using tf::tr;

std::string job_handle_title(JobKind kind, bool permanent_delete, bool remote) {
    // Tested before the switch, so a remote deletion has this title whatever `permanent_delete`
    // says. Other kinds ignore both flags.
    if (kind == JobKind::Delete && remote) return std::string(tr("Suppression distante", "Remote deletion"));
    switch (kind) {
        case JobKind::Copy: return std::string(tr("Copie en cours", "Copy in progress"));
        case JobKind::Move: return std::string(tr("Deplacement en cours", "Move in progress"));
        case JobKind::Delete:
            return std::string(permanent_delete ? tr("Suppression definitive", "Permanent deletion")
                                                : tr("Mise a la corbeille", "Moving to Recycle Bin"));
        case JobKind::Restore: return std::string(tr("Restauration depuis la Corbeille", "Restoring from Recycle Bin"));
        case JobKind::Extract: return std::string(tr("Extraction en cours", "Extraction in progress"));
        case JobKind::Compress: return std::string(tr("Compression en cours", "Compression in progress"));
        case JobKind::Upload: return std::string(tr("Envoi en cours", "Upload in progress"));
        case JobKind::Download: return std::string(tr("Telechargement en cours", "Download in progress"));
    }
    // Reached only by a value outside the listed kinds, which gets an empty title.
    return {};
}

StartFn start_fn_copy_move(std::vector<Path> sources, Path destination, bool is_move, bool verify) {
    // `mutable` is needed: in a const closure the captures would be const, and std::move would
    // copy the whole list instead of handing it over.
    return [sources = std::move(sources), destination = std::move(destination), is_move, verify]() mutable {
        return start_transfer_job(is_move, std::move(sources), std::move(destination), verify);
    };
}

StartFn start_fn_move_back(std::vector<MovedPair> pairs) {
    return [pairs = std::move(pairs)]() mutable { return start_move_back_job(std::move(pairs)); };
}

StartFn spawn_delete_job(std::vector<Path> paths, bool permanent) {
    return [paths = std::move(paths), permanent]() mutable { return start_delete_job(std::move(paths), permanent); };
}

StartFn spawn_trash_restore_job(std::vector<TrashedItem> items) {
    return [items = std::move(items)]() mutable { return start_restore_job(std::move(items)); };
}

}  // namespace zembops
