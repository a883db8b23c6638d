#pragma once
// The toolkit's item and window primitives that its public header does not offer, for the
// drawing files outside the widget kit: reserving layout space, registering an item and
// its pointer behaviour, the active and hovered items, the layout cursor, the content
// extent of the current window, scrolling, window memory and text field cursors.
#include <imgui.h>

#include "ui/screen_point.h"

namespace tf::ui {

// The toolkit's vector from a plain point and back.
inline ImVec2 to_vec(ScreenPoint p) { return ImVec2(p.x, p.y); }
inline ScreenPoint to_point(ImVec2 v) { return ScreenPoint{v.x, v.y}; }

// A rectangle in screen units, [min, max).
struct ScreenRect {
    ImVec2 min{}, max{};
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    ImVec2 size() const { return ImVec2(width(), height()); }
    bool contains(ImVec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
};

// Reserves `size` at the cursor as the current line's item (the toolkit's own item size).
void item_size(ImVec2 size, float text_baseline_y = -1.0f);
// Registers an item with that id over [min, max]; false when it is clipped away.
bool item_add(ImVec2 min, ImVec2 max, ImGuiID id);

// The pointer's state over an item.
struct ItemPress {
    bool clicked = false;
    bool hovered = false;
    bool held = false;
};
// The toolkit's button behaviour for the item `id` over [min, max], registered before with
// item_add: left button, clicked on the release over it (`on_press`: on the press).
ItemPress item_press(ImVec2 min, ImVec2 max, ImGuiID id, bool on_press = false);

// The item holding the pointer or keyboard now (0: none), and letting it go.
ImGuiID active_id();
// After a modal loop outside the toolkit: no active item and no mouse button down, so the
// item that started it takes no release as a click.
void release_active_item_and_mouse();

// True when the item with that id has been hovered for at least `seconds`; while it is
// hovered for less, the frame in which the delay ends is owed (ui/frames_owed.h).
bool hovered_for(ImGuiID id, float seconds);

// Widens the current window's content to reach `x` (screen position).
void extend_content_to_x(float x);
// Makes the current window's content at least `width` wide from where it starts.
void extend_content_width(float width);
// The lowest point the current window's content has reached (screen position).
float content_max_y();
// The right edge of the current window's content region (screen position).
float content_region_right();

// Moves the layout cursor to `pos` without widening the window's content (an item placed
// there still does).
void move_cursor_to(ImVec2 pos);
// Ends a hand-made line that started at `start` and is `height` high: the cursor goes to
// the next line's start (after the item spacing), the content reaches the line's bottom,
// and a following SameLine lines up with this line.
void end_line(ImVec2 start, float height);
// Ends the current window's work and content region at `max` (screen position): the right
// and bottom margins of a window whose padding gives only the left and top ones.
void limit_content_region(ImVec2 max);

// Scrolls the next window (BeginChild or Begin) vertically to `y` when it appears.
void set_next_window_scroll_y(float y);

// A float kept in the storage of the window named `window` under `key`; `fallback` when
// that window does not exist or holds nothing there.
float window_stored_float(const char* window, const char* key, float fallback);
// Stores `value` under `key` in the current window (read back with window_stored_float).
void store_window_float(const char* key, float value);

// Puts the cursor of the text field `field` at the end of its text, selecting nothing
// (nothing happens when that field is not being edited).
void move_text_cursor_to_end(ImGuiID field);

}  // namespace tf::ui
