/*
 * Runs "Save as" over several frames. `begin_save_as` stores the text, its encoded bytes and the
 * dialog's receiver in `App.save_as`; `take_save_as_answer` polls that receiver, writes the stored
 * bytes once a path arrives, and then points the editor at the new file. A filled `App.save_as` is
 * what marks the dialog as open, so it is emptied as soon as an answer or a closed channel is
 * seen.
 */
#include "app/save_as.h"

#include "app/app.h"
#include "editor/text_encode.h"
#include "platform/atomic_write.h"
#include "platform/file_ops.h"
#include "platform/whole_file_write.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"

namespace tf {
namespace {

// Writes the bytes at the chosen path; the error text of the write that failed last.
Result<void> write_chosen_file(const std::filesystem::path& path, std::string_view bytes) {
    // The file keeps its permission bits; a link at the chosen path is replaced.
    auto atomic = platform::atomic_write_file(path, bytes);
    if (atomic) return {};
    // Only where no temporary file can be made beside the target is it written in place.
    if (!atomic.error().no_temporary) return std::unexpected(atomic.error().error);
    // Reached only with `no_temporary` set; other failures of the atomic write have already been
    // returned, without touching the target a second time.
    return platform::write_whole_file_in_place(path, bytes);
}

// Call only once the bytes are on disk: it clears the unsaved mark and any disk conflict.
void show_new_file(EditorState& editor, const std::filesystem::path& path) {
    editor.path = path;
    const auto name = path_last_name(path);
    editor.title = name ? lossy_utf8(*name) : std::string();
    const auto parent = path_parent(path);
    editor.subtitle = parent ? path_display(*parent) : std::string();
    editor.origin = EditorOriginLocal{};
    editor.read_only = false;
    editor.read_only_reason.reset();
    editor.unsaved_changes = false;
    editor.disk_conflict.reset();
    // Read after the write, so the recorded size and time are those of the new file; if the file
    // cannot be examined they become 0 and unset.
    if (auto info = platform::stat_info(path)) {
        editor.disk_size = info->size;
        editor.disk_modified = info->mtime_ns;
    } else {
        editor.disk_size = 0;
        editor.disk_modified.reset();
    }
    editor.send_back_status = std::string(tr("enregistre sous un nouveau nom", "saved under a new name"));
}

}  // namespace

void begin_save_as(App& app) {
    if (app.save_as || !app.editor || !app.editor->is_loaded() || !app.editor->loaded) return;
    const EditorState& editor = *app.editor;
    platform::SaveFileRequest request;
    request.title = std::string(tr("Enregistrer sous", "Save as"));
    if (auto parent = path_parent(editor.path)) request.folder = *parent;
    if (auto name = path_last_name(editor.path)) request.file_name = std::string(*name);
    SaveAsPending pending;
    pending.editor_generation = app.editor_generation;
    pending.text = editor.text;
    pending.bytes = encode_text(editor.text, *editor.loaded);
    pending.answer = platform::ask_save_file(request);
    app.save_as = std::move(pending);
}

void take_save_as_answer(App& app) {
    if (!app.save_as) return;
    platform::SaveFilePick pick;
    const RecvStatus status = app.save_as->answer.try_recv(pick);
    // The user is still choosing: the pending save stays in place for a later frame.
    if (status == RecvStatus::Empty) return;
    SaveAsPending pending = std::move(*app.save_as);
    app.save_as.reset();
    if (status == RecvStatus::Closed) return;  // the dialog went away without an answer
    // The generation detects another editor, the text comparison an edit in the same one. Without
    // them, old bytes would be written and the newer text marked as saved.
    if (!app.editor || app.editor_generation != pending.editor_generation || app.editor->text != pending.text) return;
    if (pick.kind == platform::SaveFilePick::Kind::Cancelled) return;
    const std::string_view title = tr("Enregistrement impossible", "Cannot save");
    if (pick.kind == platform::SaveFilePick::Kind::Failed) {
        show_alert(app, std::string(title), std::move(pick.error));
        return;
    }
    if (auto written = write_chosen_file(pick.path, pending.bytes); !written) {
        show_alert(app, std::string(title), std::move(written.error().text));
        return;
    }
    show_new_file(*app.editor, pick.path);
}

}  // namespace tf
