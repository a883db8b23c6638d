#pragma once
// Key presses of one frame, in the order they happened. The toolkit keeps only key
// state, so a press and release inside one frame would otherwise be lost. The window
// callbacks (or the test driver) append; the keyboard dispatcher consumes; the frame
// loop clears the list after each frame.
#include <deque>
#include <string>
#include <vector>

namespace tf {

enum class KeyAction { Release = 0, Press = 1, Repeat = 2 };

// Modifier bits, the same values as the window library's.
inline constexpr int kModShift = 0x0001;
inline constexpr int kModCtrl = 0x0002;
inline constexpr int kModAlt = 0x0004;
inline constexpr int kModSuper = 0x0008;

struct KeyEvent {
    int key = -1;  // window-library key code (layout independent)
    int scancode = 0;
    KeyAction action = KeyAction::Press;
    int mods = 0;
    std::string name;  // what the key is labelled with on the current layout, "" when unknown
    bool consumed = false;
};

struct FrameKeyEvents {
    std::vector<KeyEvent> keys;
    std::vector<char32_t> chars;  // text typed this frame
    void clear() {
        keys.clear();
        chars.clear();
    }
};

// The one list of the GUI thread.
FrameKeyEvents& frame_key_events();

// A window event waiting for its frame: a key transition, a typed character, or the mark
// of a mouse button's press or release (the toolkit reads the buttons' state itself; the
// mark keeps the keys that came after it out of the frame that sees the button change).
struct PendingInput {
    bool is_char = false;
    bool is_button = false;
    KeyEvent key;     // when neither
    char32_t ch = 0;  // when is_char
};

// The GUI thread's queue of window events not yet handed to a frame. The window's key and
// character callbacks append to it; the frame loop draws frames until it is empty.
std::deque<PendingInput>& pending_input();

// Moves the next frame's share of `queue` into `frame`, in arrival order. The share ends
// before a second event (press, repeat or release) of a key already in it, so a press and
// its release inside one poll reach two frames and both are seen. It holds at most one
// press or repeat of a key other than a modifier, so keys act in the order they were
// pressed whatever the order the dispatcher tests them in. It also ends before a
// character that follows a press of a key that types nothing (Backspace, an arrow, a
// shortcut with Ctrl or Alt): a text field handles the characters of a frame before its
// keys, so "a", Backspace, "b" keep their order. A mouse button's mark ends the share and
// goes alone into the next one, so a key pressed after a click acts after it, in the
// frame after the one where the button's release is seen. Returns whether anything moved.
bool take_frame_input(std::deque<PendingInput>& queue, FrameKeyEvents& frame);

// Input held back for later frames, while what it acts on is still to come (the rows of
// a pane being listed): what it waits for (a token of the holder's) and the events in
// the order they came.
struct HeldInput {
    std::string waits_for;
    std::vector<PendingInput> events;
};

// The one held input of the GUI thread.
HeldInput& held_input();

// Moves the frame's characters, then its key presses and repeats not consumed yet, to the
// end of `held` (a frame's characters came before its command key); the keys are marked
// consumed and hidden from the toolkit, so nothing else acts on them in this frame.
void hold_frame_input(FrameKeyEvents& frame, HeldInput& held);

// Puts the held events back at the front of `queue`, in the order they were held, each
// key press as a press and its release; `held` is left empty.
void replay_held_input(HeldInput& held, std::deque<PendingInput>& queue);

// Hands a frame's events to the toolkit: the held state of each pressed or released key
// (the toolkit makes its own repeats from it, so window repeats are left out), the
// modifier flags from the modifier keys' state, then the characters in order. Nothing
// happens without a toolkit context.
void feed_toolkit(const FrameKeyEvents& frame);

// The toolkit's own state of a consumed key: marked as held since before this frame, so
// its widgets see no press now nor when the key stays down. The one place that touches
// the toolkit's key arrays; nothing happens without a toolkit context.
void hide_key_from_toolkit(int key);

// Right after the toolkit's new frame: its own keyboard navigation keeps to moving the
// keyboard from a text field that has it to the next one with Tab. Tab pressed while no
// field has the keyboard is the program's (the pane shortcuts switch panes with it), so the
// toolkit does not give the first field of the window the keyboard behind its back; nor
// does its window switcher (Ctrl+Tab) run. In a question window (ui/question_focus.h) Tab
// moves through all its items instead. Nothing happens without a toolkit context.
void keep_toolkit_navigation_between_fields();

// Whether a text field of the toolkit has the keyboard now.
bool text_field_has_keyboard();

}  // namespace tf
