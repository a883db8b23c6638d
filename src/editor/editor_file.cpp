/*
 * Keeps the editor record consistent when its text changes, and replaces a file's content through
 * an atomic write. Any new text cancels a pending question about a lossy save, because the counts
 * in that question describe the old text.
 */
#include "editor/editor_file.h"

#include "editor/text_encode.h"
#include "platform/atomic_write.h"
#include "util/lang.h"

namespace tf {

void editor_text_changed(EditorState& editor) {
    editor.unsaved_changes = true;
    editor.lossy_save.reset();
}

// The unsaved mark is left as it is, unlike after a change by the user.
void editor_text_replaced(EditorState& editor) { editor.lossy_save.reset(); }

void editor_guard_nul(EditorState& editor) {
    // A text that is read-only already keeps its first reason.
    if (editor.read_only || editor.text.find('\0') == std::string::npos) return;
    // The flag and the reason are set together, as the record requires one exactly when the other
    // is present.
    editor.read_only = true;
    editor.read_only_reason =
        std::string(tr("le fichier contient des caracteres NUL : l'edition couperait le texte au premier",
                       "the file holds NUL characters: editing would cut the text at the first one"));
}

Result<void> write_editor_file(const std::filesystem::path& path, std::string_view bytes,
                               std::function<void()> after_step) {
    platform::AtomicWriteOptions options;
    options.through_links = true;
    options.sync_folder = true;
    options.temp_prefix = ".tarnwickfiler-tmp-";
    options.temp_named_after_target = true;
    // A save killed in an earlier run left its temporary under that run's id.
    options.remove_stale_temporaries = true;
    options.keep_owner = true;
    options.keep_extras = true;
    options.after_step = std::move(after_step);
    auto written = platform::atomic_write_file(path, bytes, options);
    if (!written) return std::unexpected(std::move(written.error().error));
    return {};
}

}  // namespace tf
