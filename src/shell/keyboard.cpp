#include "shell/keyboard.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/actions/clipboard.h"
#include "app/actions/compare_actions.h"
#include "app/actions/editor_actions.h"
#include "app/actions/open_entry.h"
#include "app/actions/search_actions.h"
#include "app/actions/undo.h"
#include "app/actions/view_entry.h"
#include "app/app.h"
#include "app/job_dispatch.h"
#include "app/save_as.h"
#include "app/sessions.h"
#include "editor/find.h"
#include "pane/filter.h"
#include "pane/listing.h"
#include "pane/navigation.h"
#include "pane/selection.h"
#include "shell/palette.h"
#include "shell/shell_commands.h"
#include "shell/zoom_step.h"
#include "ui/zoom.h"
#include "util/path_utf8.h"
#include "util/utf8.h"

namespace tf {
namespace {

bool is_latin_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_symbol(char c) { return c > ' ' && c < 0x7F && !is_latin_letter(c) && !(c >= '0' && c <= '9'); }
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_press(const KeyEvent& ev) { return ev.action == KeyAction::Press || ev.action == KeyAction::Repeat; }

bool is_whitespace_or_control(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
        case 0x20:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

void pop_last_character(std::string& text) {
    if (text.empty()) return;
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    text.erase(i);
}

constexpr int kCtrl = kModCtrl;
constexpr int kShift = kModShift;
constexpr int kAlt = kModAlt;

bool hit(int mods, int key) { return consume_shortcut(mods, key_code(key)); }
bool hit_letter(int mods, char letter) { return consume_shortcut(mods, key_letter(letter)); }

// Type-to-filter: the typed characters without whitespace and control characters are
// appended to the tab's filter; the cursor goes to the first row left visible.
void type_to_filter(Tab& tab) {
    std::string typed;
    for (const char32_t c : frame_key_events().chars)
        if (!is_whitespace_or_control(c)) append_utf8(typed, c);
    if (typed.empty()) return;
    tab.filter += typed;
    tab.focus_filter = true;
    const std::vector<std::size_t> visible = tab_visible_indices(tab);
    if (!visible.empty()) {
        tab.cursor = visible.front();
        tab.scroll_to_cursor = true;
    }
}

// The pane shortcuts, in table order. The side and the show_hidden flag are read once; the
// active tab is looked up at each use (a shortcut may add, close or replace tabs).
void pane_branch(App& app) {
    const PaneSide side = app.active_side;
    const bool show_hidden = app.config.show_hidden;
    auto pane = [&]() -> Pane& { return app.pane(side); };
    auto tab = [&]() -> Tab& { return active_tab(app.pane(side)); };

    if (hit(kCtrl | kShift, GLFW_KEY_TAB)) {
        const std::size_t n = pane().tabs.size();
        pane().active = (pane().active + n - 1) % n;
    } else if (hit(kCtrl, GLFW_KEY_TAB)) {
        pane().active = (pane().active + 1) % pane().tabs.size();
    } else if (hit(0, GLFW_KEY_TAB)) {
        app.active_side = other_side(app.active_side);
    }
    if (hit_letter(kCtrl, 't')) duplicate_active_tab(pane(), show_hidden);
    if (hit_letter(kCtrl, 'w'))
        close_tab(pane(), pane().active, [&app](std::string text) { set_status_message(app, std::move(text)); });
    for (int d = 1; d <= 9; ++d)
        if (hit(kCtrl | kShift, GLFW_KEY_0 + d)) session_key(app, static_cast<std::size_t>(d - 1));
    if (hit(kAlt, GLFW_KEY_LEFT)) tab_go_back(tab(), show_hidden);
    if (hit(kAlt, GLFW_KEY_RIGHT)) tab_go_forward(tab(), show_hidden);
    if (hit(0, GLFW_KEY_BACKSPACE)) {
        Tab& t = tab();
        if (t.focus_filter && !t.filter.empty()) {
            pop_last_character(t.filter);
            if (t.filter.empty()) t.focus_filter = false;
        } else {
            tab_go_parent(t, show_hidden);
        }
    }
    if (hit(0, GLFW_KEY_LEFT)) tab_go_parent(tab(), show_hidden);
    if (hit(0, GLFW_KEY_RIGHT)) activate_entry(app, side);
    if (hit(0, GLFW_KEY_DOWN)) move_cursor(pane(), 1);
    if (hit(0, GLFW_KEY_UP)) move_cursor(pane(), -1);
    if (hit(0, GLFW_KEY_PAGE_DOWN)) move_cursor(pane(), 15);
    if (hit(0, GLFW_KEY_PAGE_UP)) move_cursor(pane(), -15);
    if (hit(0, GLFW_KEY_HOME)) set_cursor(pane(), 0);
    if (hit(0, GLFW_KEY_END)) {
        const std::size_t n = tab().entries.size();
        set_cursor(pane(), n == 0 ? 0 : n - 1);
    }
    if (hit(0, GLFW_KEY_SPACE) || hit(0, GLFW_KEY_INSERT)) toggle_selection(pane());
    if (hit(0, GLFW_KEY_ENTER)) open_entry_under_cursor(app, side);
    if (hit(0, GLFW_KEY_F2)) request_rename(app);
    if (hit_letter(kCtrl, 'm')) request_batch_rename(app);
    if (hit_letter(kCtrl, 'z')) undo_last(app);
    if (hit_letter(kCtrl | kShift, 's')) open_compare_sync(app);
    if (hit_letter(kCtrl | kShift, 'd')) start_disk_usage(app);
    if (hit_letter(kCtrl, 'n')) reset_connect_form(app);
    if (hit_letter(kCtrl, 'k')) {
        // Consumed in any case, so the open window does not see it either.
        if (!app.search && !app.compare && !app.connect_form && !app.disk_usage) open_command_palette(app);
    }
    if (hit(0, GLFW_KEY_F3)) view_entry(app);
    if (hit(kShift, GLFW_KEY_F4)) request_new_text_file(app, true);
    else if (hit(0, GLFW_KEY_F4)) edit_entry_under_cursor(app, side);
    if (hit(0, GLFW_KEY_F5)) start_copy_move(app, false);
    if (hit(0, GLFW_KEY_F6)) start_copy_move(app, true);
    if (hit(kAlt, GLFW_KEY_F7)) {
        open_search_here(app);
    } else if (hit(0, GLFW_KEY_F7)) {
        request_new_folder(app);
    }
    if (hit(kShift, GLFW_KEY_DELETE)) request_delete(app, true);
    else if (hit(0, GLFW_KEY_DELETE) || hit(0, GLFW_KEY_F8)) request_delete(app, false);
    if (hit(0, GLFW_KEY_F9)) app.sidebar_visible = !app.sidebar_visible;
    if (hit(0, GLFW_KEY_F10)) app.queue_panel_visible = !app.queue_panel_visible;
    if (hit(0, GLFW_KEY_F1)) open_shortcuts_help(app);
    if (hit_letter(kCtrl, 'a')) tab_select_all(tab());
    if (hit_letter(kCtrl, 'c')) clipboard_copy_selection(app, false);
    if (hit_letter(kCtrl, 'x')) clipboard_copy_selection(app, true);
    if (hit_letter(kCtrl, 'v')) paste_clipboard(app);
    if (hit_letter(kCtrl, 'r')) tab_reload_listing(tab(), show_hidden);
    if (hit_letter(kCtrl, 'h')) toggle_show_hidden(app);
    if (hit_letter(kCtrl, 'l')) app.path_edit_request = side;
    if (hit(0, GLFW_KEY_ESCAPE)) {
        Tab& t = tab();
        tab_clear_selection(t);
        t.filter.clear();
        t.focus_filter = false;
    }
    if (hit_letter(kCtrl, 'f')) tab().focus_filter = true;
    type_to_filter(tab());
}

// The pane's keys. While the active tab shows "Listing…" (its rows are still to come),
// its key presses and typed characters wait: once the rows are installed they go back
// to the window's queue ahead of anything newer and act on the new rows. When the user
// moved elsewhere meanwhile (another pane, tab or folder), the held keys are dropped:
// they were meant for the rows that did not come.
void pane_keys(App& app) {
    HeldInput& held = held_input();
    Pane& pane = app.pane(app.active_side);
    const Tab& tab = active_tab(pane);
    const std::string waits_for =
        fmt::format("{}:{}:{}", static_cast<int>(app.active_side), pane.active, path_utf8(tab.path));
    if (!held.events.empty() && held.waits_for != waits_for) {
        held.events.clear();
        held.waits_for.clear();
    }
    if (tab_awaits_rows(tab)) {
        held.waits_for = waits_for;
        hold_frame_input(frame_key_events(), held);
        return;
    }
    if (!held.events.empty()) {
        // This frame's keys came after the held ones: they wait behind them.
        hold_frame_input(frame_key_events(), held);
        replay_held_input(held, pending_input());
        return;
    }
    pane_branch(app);
}

// The editor's own keys.
void editor_branch(App& app) {
    EditorState& editor = *app.editor;
    if (!editor.is_loaded()) {
        if (hit(0, GLFW_KEY_ESCAPE)) app.editor.reset();
        return;
    }
    if (editor.confirm_close) {
        if (hit(0, GLFW_KEY_ESCAPE)) editor.confirm_close = false;
        return;
    }
    if (hit_letter(kCtrl | kShift, 's')) {
        begin_save_as(app);
    } else if (hit_letter(kCtrl, 's')) {
        save_editor_tab(app);
    }
    if (hit_letter(kCtrl, 'f')) {
        editor.show_find = true;
        editor.show_replace = false;
        editor.show_goto_line = false;
        editor.focus_find_pending = true;
    }
    if (hit_letter(kCtrl, 'h')) {
        editor.show_find = true;
        editor.show_replace = true;
        editor.show_goto_line = false;
        editor.focus_find_pending = true;
    }
    if (hit_letter(kCtrl, 'g')) {
        editor.show_goto_line = true;
        editor.show_find = false;
    }
    if (hit(kShift, GLFW_KEY_F3)) {
        (void)editor_find_step(editor, false);  // no match shows in the bar
    } else if (hit(0, GLFW_KEY_F3)) {
        (void)editor_find_step(editor, true);  // no match shows in the bar
    }
    // After Enter in the find field the text area holds the keyboard with the match
    // selected: further presses go on stepping instead of typing over the match.
    if (editor.show_find && editor.stepping_from_find) {
        if (hit(kShift, GLFW_KEY_ENTER)) (void)editor_find_step(editor, false);  // no match shows in the bar
        else if (hit(0, GLFW_KEY_ENTER)) (void)editor_find_step(editor, true);   // no match shows in the bar
    }
    if (hit(0, GLFW_KEY_ESCAPE)) {
        if (editor.show_find) editor.show_find = false;
        else if (editor.show_goto_line) editor.show_goto_line = false;
        else if (editor.unsaved_changes) editor.confirm_close = true;
        else app.editor.reset();
    }
}

}  // namespace

ShortcutKey key_code(int key) { return ShortcutKey{ShortcutKey::Kind::Code, key, 0, -1}; }
ShortcutKey key_letter(char c) {
    const char lower = lower_ascii(c);
    return ShortcutKey{ShortcutKey::Kind::Letter, GLFW_KEY_A + (lower - 'a'), lower, -1};
}
ShortcutKey key_plus() { return ShortcutKey{ShortcutKey::Kind::Symbol, -1, '+', GLFW_KEY_KP_ADD}; }
ShortcutKey key_equals() { return ShortcutKey{ShortcutKey::Kind::Symbol, GLFW_KEY_EQUAL, '=', -1}; }
ShortcutKey key_minus() { return ShortcutKey{ShortcutKey::Kind::Symbol, GLFW_KEY_MINUS, '-', GLFW_KEY_KP_SUBTRACT}; }

bool key_event_is(const KeyEvent& ev, const ShortcutKey& key) {
    if (key.kind == ShortcutKey::Kind::Code) return ev.key == key.code;
    if (key.keypad >= 0 && ev.key == key.keypad) return true;
    // A one-character name that is a Latin letter or a symbol tells the key; any other
    // key is known by its code.
    if (ev.name.size() == 1 && (is_latin_letter(ev.name[0]) || is_ascii_symbol(ev.name[0])))
        return lower_ascii(ev.name[0]) == key.ch;
    return key.code >= 0 && ev.key == key.code;
}

bool modifiers_match(int held, int required) {
    if (((held & kModCtrl) != 0) != ((required & kModCtrl) != 0)) return false;
    const int at_least = required & (kModShift | kModAlt);
    return (held & at_least) == at_least;
}

bool consume_shortcut(int required_mods, const ShortcutKey& key) {
    bool found = false;
    for (KeyEvent& ev : frame_key_events().keys) {
        if (ev.consumed || !is_press(ev) || !key_event_is(ev, key) || !modifiers_match(ev.mods, required_mods))
            continue;
        ev.consumed = true;
        hide_key_from_toolkit(ev.key);
        found = true;
    }
    return found;
}

bool frame_has_press(const ShortcutKey& key) {
    const auto& keys = frame_key_events().keys;
    return std::any_of(keys.begin(), keys.end(),
                       [&](const KeyEvent& ev) { return !ev.consumed && is_press(ev) && key_event_is(ev, key); });
}

std::vector<std::string> collect_input_strings() {
    std::vector<std::string> out;
    for (const char32_t c : frame_key_events().chars) {
        std::string s;
        append_utf8(s, c);
        out.push_back(std::move(s));
    }
    return out;
}

void zoom_keys(App& app) {
    if (consume_shortcut(kCtrl, key_code(GLFW_KEY_0))) zoom_step(app, ZoomDirection::Reset);
    else if (consume_shortcut(kCtrl, key_plus()) || consume_shortcut(kCtrl, key_equals()))
        zoom_step(app, ZoomDirection::In);
    else if (consume_shortcut(kCtrl, key_minus())) zoom_step(app, ZoomDirection::Out);
}

void keyboard_shortcuts(App& app) {
    take_save_as_answer(app);
    if (app.editor) {
        // While the "Save as" dialog or a modal dialog is open the editor takes no key.
        if (!app.save_as && !app.dialog) editor_branch(app);
        return;
    }
    if (app.preview) {
        if (hit(0, GLFW_KEY_ESCAPE)) app.preview.reset();
        return;
    }
    if (app.palette_query || app.dialog || text_field_has_keyboard()) return;
    pane_keys(app);
}

}  // namespace tf
