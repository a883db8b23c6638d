/*
 * Wraps ImGui's internal calls and edits the current window's layout fields directly, keeping no
 * state of its own. A clickable item takes item_size for its space, item_add to register it, then
 * item_press with the same rectangle and id. The layout helpers treat the cursor and the content
 * extent separately, since moving one does not grow the other.
 */
#include "ui/item.h"

#include <imgui_internal.h>

#include <algorithm>
#include <chrono>

#include "ui/frames_owed.h"

namespace tf::ui {

void item_size(ImVec2 size, float text_baseline_y) { ImGui::ItemSize(size, text_baseline_y); }

bool item_add(ImVec2 min, ImVec2 max, ImGuiID id) { return ImGui::ItemAdd(ImRect(min, max), id); }

ItemPress item_press(ImVec2 min, ImVec2 max, ImGuiID id, bool on_press) {
    ItemPress p;
    // With no PressedOn flag, ButtonBehavior falls back to its default of a click and release over
    // the item.
    const ImGuiButtonFlags flags = ImGuiButtonFlags_MouseButtonLeft | (on_press ? ImGuiButtonFlags_PressedOnClick : 0);
    p.clicked = ImGui::ButtonBehavior(ImRect(min, max), id, &p.hovered, &p.held, flags);
    return p;
}

ImGuiID active_id() { return ImGui::GetActiveID(); }

void release_active_item_and_mouse() {
    if (ImGui::GetCurrentContext() == nullptr) return;
    ImGui::ClearActiveID();
    ImGuiIO& io = ImGui::GetIO();
    for (bool& down : io.MouseDown) down = false;
}

bool hovered_for(ImGuiID id, float seconds) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.HoveredId != id) return false;
    if (g.HoveredIdTimer >= seconds) return true;
    // Nothing else may come to draw the frame in which the delay has passed.
    owe_frame_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<float>(seconds - g.HoveredIdTimer)));
    return false;
}

void extend_content_to_x(float x) {
    if (ImGuiWindow* w = ImGui::GetCurrentWindow()) w->DC.CursorMaxPos.x = std::max(w->DC.CursorMaxPos.x, x);
}

void extend_content_width(float width) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->DC.CursorMaxPos.x = std::max(w->DC.CursorMaxPos.x, w->DC.CursorStartPos.x + width);
}

float content_max_y() { return ImGui::GetCurrentWindow()->DC.CursorMaxPos.y; }

float content_region_right() { return ImGui::GetCurrentWindow()->ContentRegionRect.Max.x; }

void move_cursor_to(ImVec2 pos) { ImGui::GetCurrentWindow()->DC.CursorPos = pos; }

void end_line(ImVec2 start, float height) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // A line from y = 100, 20 high, with a spacing of 4 puts the cursor at 124 but extends the
    // content only to 120.
    const float bottom = start.y + height;
    w->DC.CursorPos = ImVec2(start.x, bottom + ImGui::GetStyle().ItemSpacing.y);
    w->DC.CursorMaxPos.y = std::max(w->DC.CursorMaxPos.y, bottom);
    w->DC.PrevLineSize.y = height;
    w->DC.CurrLineSize.y = 0.0f;
}

void limit_content_region(ImVec2 max) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->WorkRect.Max = max;
    w->ContentRegionRect.Max = max;
}

// A negative value leaves that axis alone, so the horizontal scroll is kept.
void set_next_window_scroll_y(float y) { ImGui::SetNextWindowScroll(ImVec2(-1.0f, y)); }

float window_stored_float(const char* window, const char* key, float fallback) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    // Hashed without the window's ID stack, exactly as store_window_float does, so the key is
    // found from any window.
    return w ? w->StateStorage.GetFloat(ImHashStr(key), fallback) : fallback;
}

void store_window_float(const char* key, float value) {
    ImGui::GetCurrentWindow()->StateStorage.SetFloat(ImHashStr(key), value);
}

void move_text_cursor_to_end(ImGuiID field) {
    // Equal selection ends mean an empty selection. CurLenW counts characters, not UTF-8 bytes, as
    // the cursor does.
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(field))
        state->Stb.cursor = state->Stb.select_start = state->Stb.select_end = state->CurLenW;
}

}  // namespace tf::ui
