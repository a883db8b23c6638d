/*
 * Runs the file commands of the active pane's active tab. The commands that change files first ask
 * the tab's location what it allows, then take the selected paths and either open a dialog holding
 * them or tell the user why nothing opens. Copy and Cut fill `app.clipboard`, and Paste hands its
 * paths to the job queue, so the file work itself is done outside these functions. The dialogs
 * record `app.active_side` when they open, which ties the later result to the pane the command was
 * given in.
 */
#include "app/actions/clipboard.h"

#include "app/app.h"
#include "app/job_dispatch.h"
#include "dialogs/batch_rename.h"
#include "pane/selection.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"

namespace tf {
namespace {

Tab& active(App& app) { return active_tab(app.active_pane()); }

// The refusal of the guarded commands where the location takes no such change (an
// archive is browsed read-only).
bool refuse_read_only(App& app, bool allowed) {
    if (allowed) return false;
    show_alert(app, std::string(tr("Action impossible", "Action not allowed")),
               active(app).location().read_only_text());
    return true;
}

LocationAllows allows(App& app) { return active(app).location().allows(); }

}  // namespace

void clipboard_copy_selection(App& app, bool cut) {
    const Tab& tab = active(app);
    if (!tab.location().allows().local_paths) {
        set_status_message(
            app, std::string(tr(
                     "Presse-papiers non pris en charge pour les emplacements distants/archives (utilisez Copier, F5)",
                     "Clipboard not supported for remote/archive locations (use Copy, F5)")));
        return;
    }
    // An empty selection returns before the assignment below, so an earlier clipboard survives a
    // Copy with nothing to take.
    std::vector<std::filesystem::path> paths = tab_selected_paths(tab);
    if (paths.empty()) return;
    app.clipboard = Clipboard{std::move(paths), cut};
    set_status_message(app, std::string(cut ? tr("Coupe dans le presse-papiers", "Cut to clipboard")
                                            : tr("Copie dans le presse-papiers", "Copied to clipboard")));
}

void paste_clipboard(App& app) {
    // The clipboard is taken out whole, so its paths can be moved into the job and a second Paste
    // finds nothing, after a copy as well as after a cut. The refusal below must put it back, or a
    // Paste in the wrong tab would lose it.
    std::optional<Clipboard> clip = std::exchange(app.clipboard, std::nullopt);
    if (!clip) return;
    const Tab& tab = active(app);
    if (!tab.location().allows().local_paths) {
        app.clipboard = std::move(clip);
        show_alert(app, std::string(tr("Action impossible", "Action not allowed")),
                   std::string(tr(
                       "Presse-papiers non pris en charge pour les emplacements distants/archives. Utilisez Copier "
                       "(F5) entre les deux panneaux.",
                       "Clipboard not supported for remote/archive locations. Use Copy (F5) between the two panes.")));
        return;
    }
    // An item pasted into its own folder meets itself as its destination: the job gives
    // it an item error and replaces nothing (the job engine's rule).
    enqueue_copy_move_job(app, clip->cut, std::move(clip->paths), tab.path);
}

void request_new_folder(App& app) {
    if (refuse_read_only(app, allows(app).write)) return;
    app.dialog = dialog::NewFolder{std::string(tr("Nouveau dossier", "New folder")), app.active_side};
}

void request_new_text_file(App& app, bool open_in_editor_after) {
    if (refuse_read_only(app, allows(app).write)) return;
    // Reached only where writing is allowed, so this catches a writable location without local
    // paths, and only when the editor is to open afterwards; a plain new file goes on to the
    // dialog there.
    if (open_in_editor_after && !allows(app).local_paths) {
        set_status_message(
            app, std::string(tr("Maj+F4 : uniquement pour un dossier local.", "Shift+F4: local folder only.")));
        return;
    }
    app.dialog =
        dialog::NewFile{std::string(tr("nouveau_fichier.txt", "new_file.txt")), app.active_side, open_in_editor_after};
}

void request_rename(App& app) {
    if (refuse_read_only(app, allows(app).rename)) return;
    std::vector<std::filesystem::path> items = tab_selected_paths(active(app));
    if (items.size() != 1) {
        show_alert(app, std::string(tr("Renommer", "Rename")),
                   std::string(tr("Selectionnez un seul element a renommer.", "Select a single item to rename.")));
        return;
    }
    // The text is made before `items[0]` is moved into the dialog. It may be a lossy rendering of
    // the name, so the dialog also keeps the exact path. A path without a last name gives an empty
    // text.
    const auto name = path_last_name(items[0]);
    std::string text = name ? lossy_utf8(*name) : std::string();
    app.dialog = dialog::Rename{std::move(items[0]), std::move(text), app.active_side};
}

void request_delete(App& app, bool permanent) {
    if (refuse_read_only(app, allows(app).remove)) return;
    std::vector<std::filesystem::path> items = tab_selected_paths(active(app));
    if (items.empty()) return;
    // Without a trash the deletion is permanent whatever was asked: `permanent` false and `trash`
    // false still give true, and the dialog is told so.
    const bool perm = permanent || !allows(app).trash;
    app.dialog = dialog::ConfirmDelete{std::move(items), app.active_side, perm};
}

void request_batch_rename(App& app) {
    if (refuse_read_only(app, allows(app).rename)) return;
    std::vector<std::filesystem::path> items = tab_selected_paths(active(app));
    if (items.empty()) return;
    BatchRenameState state;
    state.paths = std::move(items);
    state.side = app.active_side;
    // Computed once before the dialog opens, so its first frame already has results for the paths
    // and side set above.
    batch_rename_compute(state);
    app.dialog = dialog::BatchRename{std::move(state)};
}

}  // namespace tf
