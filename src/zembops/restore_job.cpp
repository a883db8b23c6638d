/*
 * Restores trashed items one at a time on a worker thread and words each failure for the user.
 * start_restore_job hands the list to launch_job, whose thread runs restore_job. That loop checks
 * for controls, asks the platform to restore one item, then reports either progress or an error
 * with the text from restore_failure_text. A failure doesn't end the loop; only a stop order does.
 */
#include "zembops/restore_job.h"

#include <fmt/format.h>

#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_utf8.h"
#include "util/quoted.h"
#include "zembops/job_start.h"

namespace zembops {

using tf::tr;

namespace {

// Each language with its own quotes.
std::string quoted_text(std::string_view text) { return tf::quoted_in_language(tf::lossy_utf8(text)); }
// Goes through quoted_text, so a path with invalid bytes still gives valid UTF-8 for the message.
std::string quoted(const Path& p) { return quoted_text(tf::path_utf8(p)); }

}  // namespace

std::string restore_failure_text(const TrashedItem& item, const tf::platform::RestoreError& error) {
    using tf::platform::RestoreFailure;
    const std::string name = quoted(item.deleted_path);
    const std::string entry = quoted_text(item.parsing_name);
    const std::string location = quoted(error.location);
    switch (error.kind) {
        case RestoreFailure::OriginTaken:
            // The format is picked at run time by language, hence fmt::runtime, which gives up the
            // compile-time check. Both languages must keep the same placeholders in the same
            // order, here and in the cases below.
            return fmt::format(
                fmt::runtime(tr("Restauration impossible de {} : {} existe deja ; l'element reste dans la corbeille.",
                                "Cannot restore {}: {} already exists; the item stays in the trash.")),
                name, location);
        case RestoreFailure::NotTheItem:
            return fmt::format(
                fmt::runtime(
                    tr("Restauration impossible de {} : l'entree {} de la corbeille n'est plus l'element supprime "
                       "(la corbeille a ete videe ou reutilisee depuis) ; rien n'a ete deplace.",
                       "Cannot restore {}: the trash entry {} is no longer the item that was deleted "
                       "(the trash was emptied or reused since); nothing was moved.")),
                name, entry);
        case RestoreFailure::NotInTrash:
            return fmt::format(
                fmt::runtime(tr("Restauration impossible de {} : il n'est plus dans la corbeille ({} n'existe plus).",
                                "Cannot restore {}: it is no longer in the trash ({} is gone).")),
                name, entry);
        case RestoreFailure::DotDot:
            return fmt::format(
                fmt::runtime(tr("Restauration refusee pour {} : son emplacement d'origine enregistre contient \"..\".",
                                "Restore refused for {}: its recorded origin holds \"..\".")),
                name);
        case RestoreFailure::InvalidRecord:
            return fmt::format(
                fmt::runtime(tr("Restauration impossible de {} : l'enregistrement de la corbeille ne designe "
                                "aucun emplacement ou le remettre.",
                                "Cannot restore {}: the trash record names no place to put it back.")),
                name);
        // Leaves the switch for the general text below, the only one that shows the system's own
        // error text.
        case RestoreFailure::Failed: break;
    }
    return fmt::format(fmt::runtime(tr("Restauration impossible de {} vers {} : {}", "Cannot restore {} to {}: {}")),
                       name, location, error.os_text);
}

void restore_job(const std::vector<TrashedItem>& items, JobReporter& reporter, tf::Receiver<JobControl>& control) {
    const std::uint64_t total = items.size();
    std::uint64_t files_done = 0;
    std::uint64_t error_count = 0;
    // The byte total is 0 because this job counts items only; its progress messages send 0 bytes
    // as well.
    reporter.started(total, 0);
    for (const auto& item : items) {
        // Checked before each item and never during one, so a cancel leaves earlier items
        // restored. One that arrives during the last item goes unread, and the job ends as
        // finished.
        if (poll_job_control(control)) {
            reporter.cancelled();
            return;
        }
        if (auto restored = tf::platform::restore_from_trash(item); !restored) {
            ++error_count;
            // A failed item sends this error and no progress message, so the count shown stays
            // where it was.
            reporter.item_error(item.deleted_path, restore_failure_text(item, restored.error()));
            continue;
        }
        ++files_done;
        reporter.progress(item.deleted_path, files_done, total, 0, 0);
    }
    // The two counts add up to the total here: 5 items with 2 refused give 3 and 2. An empty list
    // comes straight here with 0 and 0.
    reporter.finished(files_done, error_count);
}

JobHandle start_restore_job(std::vector<TrashedItem> items) {
    return launch_job(job_handle_title(JobKind::Restore),
                      [items = std::move(items)](JobReporter& reporter, tf::Receiver<JobControl>& control) {
                          restore_job(items, reporter, control);
                      });
}

}  // namespace zembops
