/*
 * Packs the selected local items into a ZIP in two steps. The first opens the save dialog and
 * parks its answer channel with the sources in `app.zip_save`; the second polls that channel and,
 * once a path is chosen, queues the job. The sources are fixed when the dialog opens, so later
 * changes of selection do not alter the archive.
 */
#include "app/actions/create_zip.h"

#include <fmt/format.h>

#include "app/app.h"
#include "app/job_dispatch.h"
#include "archive/zip_create_job.h"
#include "pane/selection.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_utf8.h"
#include "zembops/scheduler.h"

namespace tf {

void create_zip_dialog(App& app) {
    if (app.zip_save) return;
    const Tab& tab = active_tab(app.active_pane());
    std::vector<std::filesystem::path> sources = tab_selected_paths(tab);
    if (sources.empty()) return;
    if (!tab.location().allows().local_paths) {
        show_alert(app, std::string(tr("Action impossible", "Action not allowed")),
                   std::string(tr("operation possible uniquement dans un dossier local",
                                  "this operation is only possible in a local folder")));
        return;
    }
    platform::SaveFileRequest request;
    request.title = std::string(tr("Creer une archive ZIP", "Create a ZIP archive"));
    request.folder = tab.path;
    // The suggested name only has to be readable, so a lossy text is enough; the sources keep
    // their exact paths.
    request.file_name = lossy_utf8(zip_default_name(sources));
    app.zip_save = ZipSavePending{platform::ask_save_file(request), std::move(sources)};
}

void take_zip_save_answer(App& app) {
    if (!app.zip_save) return;
    platform::SaveFilePick pick;
    const RecvStatus st = app.zip_save->answer.try_recv(pick);
    if (st == RecvStatus::Empty) return;
    // Taken out and cleared before the answer is looked at, so every outcome below leaves room for
    // a new dialog. A closed channel counts as a cancel.
    ZipSavePending pending = std::move(*app.zip_save);
    app.zip_save.reset();
    if (st == RecvStatus::Closed || pick.kind == platform::SaveFilePick::Kind::Cancelled) return;
    if (pick.kind == platform::SaveFilePick::Kind::Failed) {
        show_alert(app, std::string(tr("Creer une archive ZIP", "Create a ZIP archive")), std::move(pick.error));
        return;
    }
    // A copy, because the sources themselves are moved into the job below. The destination is
    // added so that the job's disk keys cover the place written to as well as those read.
    std::vector<std::filesystem::path> keyed = pending.sources;
    keyed.push_back(pick.path);
    std::vector<std::string> keys = zembops::disk_keys_of(keyed);
    std::string title = fmt::format(fmt::runtime(tr("Compresser vers {}", "Compress to {}")), path_display(pick.path));
    enqueue_job(app, zembops::JobKind::Compress, std::move(title), std::move(keys), zembops::journal_info::None{},
                [sources = std::move(pending.sources), destination = pick.path]() mutable {
                    return spawn_zip_create_job(std::move(sources), std::move(destination));
                });
}

}  // namespace tf
