#pragma once
// Key presses of one frame, in the order they happened. The toolkit keeps only key
// state, so a press and release inside one frame would otherwise be lost. The window
// callbacks (or the test driver) append; the keyboard dispatcher consumes; the frame
// loop clears the list after each frame.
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
    int key = -1;        // window-library key code (layout independent)
    int scancode = 0;
    KeyAction action = KeyAction::Press;
    int mods = 0;
    std::string name;    // what the key is labelled with on the current layout, "" when unknown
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

// The toolkit's own state of a consumed key: marked as held since before this frame, so
// its widgets see no press now nor when the key stays down. The one place that touches
// the toolkit's key arrays; nothing happens without a toolkit context.
void hide_key_from_toolkit(int key);

// Whether a text field of the toolkit has the keyboard now.
bool text_field_has_keyboard();

}  // namespace tf
