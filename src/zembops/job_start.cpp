#include "zembops/job_start.h"

#include <memory>

#include "util/lang.h"
#include "zembops/copy_move.h"
#include "zembops/delete_job.h"
#include "zembops/job_protocol.h"
#include "zembops/restore_job.h"

namespace zembops {

using tf::tr;

std::string job_handle_title(JobKind kind, bool permanent_delete, bool remote) {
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
    return {};
}

std::string not_available_text(JobKind kind) {
    switch (kind) {
        case JobKind::Delete:
            return std::string(tr("La suppression n'est pas encore disponible : rien n'a ete supprime.",
                                  "Deletion is not available yet: nothing was deleted."));
        case JobKind::Restore:
            return std::string(tr("La restauration n'est pas encore disponible : rien n'a ete restaure.",
                                  "Restoring is not available yet: nothing was restored."));
        case JobKind::Extract:
            return std::string(tr("L'extraction n'est pas encore disponible : rien n'a ete extrait.",
                                  "Extraction is not available yet: nothing was extracted."));
        case JobKind::Compress:
            return std::string(tr("La compression n'est pas encore disponible : aucune archive n'a ete creee.",
                                  "Compression is not available yet: no archive was created."));
        case JobKind::Upload:
            return std::string(tr("L'envoi n'est pas encore disponible : rien n'a ete envoye.",
                                  "Upload is not available yet: nothing was sent."));
        case JobKind::Download:
            return std::string(tr("Le telechargement n'est pas encore disponible : rien n'a ete recu.",
                                  "Download is not available yet: nothing was received."));
        case JobKind::Copy:
        case JobKind::Move: break;
    }
    return std::string(tr("Cette operation n'est pas encore disponible.", "This operation is not available yet."));
}

StartFn start_fn_copy_move(std::vector<Path> sources, Path destination, bool is_move, bool verify) {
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

StartFn unavailable_job_start(JobKind kind, std::vector<Path> items) {
    return [kind, items = std::move(items)]() {
        return unavailable_job(job_handle_title(kind), items, not_available_text(kind));
    };
}

}  // namespace zembops
