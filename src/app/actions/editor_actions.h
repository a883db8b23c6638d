#pragma once
// What the editor does to the App: saving (with the disk-conflict test, the question
// before a save that would change the text, and the send-back of a remote file), reload,
// and the requests of the editor window.
#include "editor/editor_state.h"

namespace tf {

struct App;

// Writes the open file back. Nothing happens unless a loaded, writable text is open. The
// file on disk must still have the size and time it had when loaded or last saved: else
// the conflict bar is shown and nothing is written, unless the bar is already shown
// ("Overwrite disk" saves through it). A save that would write "&#N;" codes or keep U+FFFD
// replacements asks first, unless `lossy_confirmed`. Failures show "Cannot save" and keep
// everything as it was, the text still unsaved. A remote file is then sent back.
void save_editor_tab(App& app, bool lossy_confirmed = false);

// Reads the file again ("Reload and lose my changes"); a read error shows "Cannot reload".
void reload_editor_tab(App& app);

// Carries out the window's requests in the order of their fields.
void apply_editor_requests(App& app, const EditorRequests& requests);

}  // namespace tf
