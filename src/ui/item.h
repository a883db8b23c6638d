#pragma once
// The toolkit's item and window primitives that its public header does not offer, for the
// drawing files outside the widget kit: reserving layout space, registering an item,
// the active and hovered items, and the content extent of the current window.
#include <imgui.h>

namespace tf::ui {

// Reserves `size` at the cursor as the current line's item (the toolkit's own item size).
void item_size(ImVec2 size, float text_baseline_y = -1.0f);
// Registers an item with that id over [min, max]; false when it is clipped away.
bool item_add(ImVec2 min, ImVec2 max, ImGuiID id);

// The item holding the pointer or keyboard now (0: none), and letting it go.
ImGuiID active_id();
// After a modal loop outside the toolkit: no active item and no mouse button down, so the
// item that started it takes no release as a click.
void release_active_item_and_mouse();

// True when the item with that id has been hovered for at least `seconds`.
bool hovered_for(ImGuiID id, float seconds);

// Widens the current window's content to reach `x` (screen position).
void extend_content_to_x(float x);
// Makes the current window's content at least `width` wide from where it starts.
void extend_content_width(float width);
// The lowest point the current window's content has reached (screen position).
float content_max_y();
// The right edge of the current window's content region (screen position).
float content_region_right();

}  // namespace tf::ui
