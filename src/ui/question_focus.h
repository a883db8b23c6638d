#pragma once
// Questions answered from the keyboard. A question window (a dialog of the modal slot, the
// host-key question) is held in front of every other window of the program, with the
// keyboard, for as long as it is drawn: a window opened after it or clicked meanwhile goes
// back behind it at the end of the frame, and the text field of another window that had
// the keyboard lets it go.
//
// While a question window is drawn the toolkit's keyboard navigation is on (it is off
// otherwise, so the pane keys are the program's): Tab and Shift+Tab move the focus through
// the question's buttons, check boxes and fields in their order, wrapping round, and the
// focused item is drawn with the toolkit's focus frame; Space or Enter presses the focused
// button. Escape, and Enter while no button holds the focus, do nothing of their own: the
// question's body says what they do.
namespace tf::ui {

// After the window named `name` (the name given to Begin) has been drawn in this frame:
// it is a question window. Nothing happens when no window of that name was drawn.
void hold_question_window(const char* name);

// Right after the toolkit's new frame, when the window that has the keyboard is a question
// window: a Tab press moves through every item of it, buttons included (the toolkit's own
// Tab reaches text fields only), and starts from the focused item; Enter on a focused
// button presses it as Space does. Returns whether the keyboard is a question window's.
bool question_navigation_after_new_frame();

// At the end of the frame: the keyboard navigation is on for the next frame when a
// question window was held in this one.
void end_question_frame();

// Whether the toolkit's keyboard navigation has put the focus, drawn, on an item of the
// window being drawn (a button reached with Tab).
bool navigation_focus_in_current_window();

// Whether a question window was held in the last frame that ended.
bool question_window_open();

}  // namespace tf::ui
