#include "ui/key_events.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace tf {

FrameKeyEvents& frame_key_events() {
    static FrameKeyEvents events;
    return events;
}

void hide_key_from_toolkit(int key) {
    if (ImGui::GetCurrentContext() == nullptr) return;
    ImGuiIO& io = ImGui::GetIO();
    if (key < 0 || key >= IM_ARRAYSIZE(io.KeysDown) || !io.KeysDown[key]) return;
    io.KeysDownDuration[key] = std::max(io.KeysDownDuration[key], 1e-4f);
    io.KeysDownDurationPrev[key] = std::max(io.KeysDownDurationPrev[key], 1e-4f);
}

bool text_field_has_keyboard() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    return g != nullptr && g->ActiveId != 0 && g->ActiveId == g->InputTextState.ID;
}

}  // namespace tf
