#include "ui/item.h"

#include <imgui_internal.h>

#include <algorithm>

namespace tf::ui {

void item_size(ImVec2 size, float text_baseline_y) { ImGui::ItemSize(size, text_baseline_y); }

bool item_add(ImVec2 min, ImVec2 max, ImGuiID id) { return ImGui::ItemAdd(ImRect(min, max), id); }

ImGuiID active_id() { return ImGui::GetActiveID(); }

void release_active_item_and_mouse() {
    if (ImGui::GetCurrentContext() == nullptr) return;
    ImGui::ClearActiveID();
    ImGuiIO& io = ImGui::GetIO();
    for (bool& down : io.MouseDown) down = false;
}

bool hovered_for(ImGuiID id, float seconds) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.HoveredId == id && g.HoveredIdTimer >= seconds;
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

}  // namespace tf::ui
