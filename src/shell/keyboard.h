#pragma once
// The keyboard: shortcuts matched against the frame's key presses (app/key_events.h), the
// zoom keys, and `keyboard_shortcuts`, the one dispatcher of the program's shortcuts. The
// UI step runs the zoom keys and then the dispatcher before anything is drawn, so a
// shortcut acts on the state the same frame then draws.
//
// Matching: the key is the same; Ctrl is held exactly when the shortcut asks for it; Shift
// and Alt are held at least where it asks for them (an extra Shift or Alt does not prevent
// a match). Presses and a held key's repeats count; releases do not. Testing a shortcut
// consumes every matching press, so longer combinations are tested first.
//
// Keys: letters and the symbols + = - are taken from what the key is labelled with on the
// current layout (the event's name), so Ctrl+A means the key labelled A on any Latin
// layout; a key whose name is no Latin letter or symbol (or has none) is taken by its key
// code. Digits, function and editing keys go by key code. Keypad + and - count as + and -.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/key_events.h"

namespace tf {

struct App;

struct ShortcutKey {
    enum class Kind : std::uint8_t { Code, Letter, Symbol };
    Kind kind = Kind::Code;
    int code = -1;    // Code: the key code; Letter and Symbol: the key code of a nameless key (-1: none)
    char ch = 0;      // Letter (lower case) and Symbol
    int keypad = -1;  // Symbol: a keypad key that counts as the symbol too (-1: none)
};

ShortcutKey key_code(int key);
ShortcutKey key_letter(char lower_case_letter);
ShortcutKey key_plus();    // "+" or keypad +
ShortcutKey key_equals();  // "="
ShortcutKey key_minus();   // "-" or keypad -

// True when the event (press, repeat or release alike) is of that key.
bool key_event_is(const KeyEvent& event, const ShortcutKey& key);
// The modifier rule above; `required` and `held` are kMod* bits.
bool modifiers_match(int held, int required);

// True when the frame holds at least one press of the shortcut that nothing consumed
// before; every such press is consumed: marked in the frame's list and taken from the
// toolkit's key state, so neither a later test nor a widget drawn later sees it.
bool consume_shortcut(int required_mods, const ShortcutKey& key);
// True when the frame holds a press of the key, whatever the modifiers, that nothing
// consumed; consumes nothing.
bool frame_has_press(const ShortcutKey& key);
// The characters typed this frame, one text each, in order; consumes nothing.
std::vector<std::string> collect_input_strings();

// Ctrl+0 resets the zoom; else Ctrl++ or Ctrl+= zooms in; else Ctrl+- zooms out: at most
// one step per frame, whatever is open or has the keyboard.
void zoom_keys(App& app);

// The dispatcher, once per frame right after the zoom keys. With the editor open only the
// editor's keys are handled; with the quick view open only Escape (it closes it); else,
// while no dialog, no palette and no focused text field has the keyboard, the pane
// shortcuts, the session keys and type-to-filter.
void keyboard_shortcuts(App& app);

}  // namespace tf
