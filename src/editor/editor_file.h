#pragma once
// Changes of the editor record that follow its text, and the one way the editor writes a
// file.
#include <filesystem>
#include <functional>
#include <string_view>

#include "editor/editor_state.h"
#include "util/error.h"

namespace tf {

// The user changed the text: it is unsaved, and a question about saving the old text is
// dropped.
void editor_text_changed(EditorState& editor);
// The text was replaced from the file (reload).
void editor_text_replaced(EditorState& editor);

// A text holding NUL characters cannot go through the text field without being cut at the
// first one: such a writable text is made read-only with the reason saying why.
void editor_guard_nul(EditorState& editor);

// Writes the bytes over `path` through a temporary file ".<name>.tarnwickfiler-tmp-<pid>"
// beside the file it leads to (a link stays a link), synced and renamed over it, then the
// folder synced; the file's mode and owner are kept. A temporary of that name a killed
// save of an earlier run left (whatever its process id) is removed first. `after_step` is
// called after each step of the write (a test's kill points).
Result<void> write_editor_file(const std::filesystem::path& path, std::string_view bytes,
                               std::function<void()> after_step = {});

}  // namespace tf
