#pragma once
// The editor window: toolbar, bands (read-only badge, disk-conflict bar, lossy-save band,
// unsaved-changes prompt), the text area with its line numbers and the status bar, or for
// a refused file an explanation with its buttons. Visual changes (bands hidden, text typed)
// go straight into the record; everything else is raised as a request.
#include "editor/editor_state.h"

namespace tf {

struct App;

// Draws the body into the current window.
void editor_window(EditorState& editor, EditorRequests& requests);

// While an editor is open: its floating window (default 900 x 640, at least 480 x 320),
// then the requests it raised, carried out in order.
void editor_window_step(App& app);

}  // namespace tf
