#pragma once
// The modal dialog slot: the one dialog held in `App.dialog`, drawn once per frame as a
// centred window without the toolkit's title bar. After its body has drawn, the slot
// becomes About when the body asked for it, else empty when it asked to close; then a
// confirmed request is carried out (so a dialog opened while carrying it out, an alert for
// instance, is the one left in the slot). Neither Escape nor a click outside closes it.
#include <string>

#include "dialogs/modal_dialog.h"

namespace tf {

struct App;

// The window title of the dialog held (it also keys the window's remembered state).
std::string modal_dialog_title(const ModalDialog& dialog);

// The name of the window that shows the dialog held.
std::string modal_dialog_window_name(const ModalDialog& dialog);

// The step of the UI frame, run after the pane area and before the other windows.
void modal_dialog_step(App& app);

// At the end of the frame: the dialog drawn in it, and the host-key question, stay in
// front of every window with the keyboard, answered from it (ui/question_focus.h).
void hold_questions_in_front(const App& app);

}  // namespace tf
