#include "ui/frames_owed.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <unordered_map>

namespace tf::ui {
namespace {

struct Placement {
    ImVec2 pos, size;
    bool operator==(const Placement& o) const {
        return pos.x == o.pos.x && pos.y == o.pos.y && size.x == o.size.x && size.y == o.size.y;
    }
};

// What frames asked for since the last take, and where each shown top-level window stood
// in the frame before (of the context they were taken in).
struct OwedState {
    bool next = false;
    std::optional<std::chrono::steady_clock::duration> after;
    const ImGuiContext* context = nullptr;
    std::unordered_map<ImGuiID, Placement> placed;
};

OwedState& owed() {
    static OwedState s;
    return s;
}

// Whether the toolkit changes one of its windows in the next frame by itself. `placed` is
// the last frame's placements, replaced by this frame's.
bool toolkit_settling(ImGuiContext& g, std::unordered_map<ImGuiID, Placement>& placed) {
    bool settling = g.NavMoveSubmitted || g.NavNextActivateId != 0;
    std::unordered_map<ImGuiID, Placement> now;
    for (const ImGuiWindow* w : g.Windows) {
        if (!w->Active || w->IsFallbackWindow) continue;
        if (w->HiddenFramesCannotSkipItems > 0 || w->AutoFitFramesX > 0 || w->AutoFitFramesY > 0) settling = true;
        if (w->ScrollTarget.x < FLT_MAX || w->ScrollTarget.y < FLT_MAX) settling = true;
        if ((w->Flags & ImGuiWindowFlags_ChildWindow) != 0) continue;
        // A top-level window hidden for a frame (a tooltip or popup being replaced) shows
        // in the next one; a child hidden because it lies outside its parent stays so.
        if (w->HiddenFramesCanSkipItems > 0) settling = true;
        const Placement p{w->Pos, w->SizeFull};
        const auto before = placed.find(w->ID);
        if (before == placed.end() || !(before->second == p)) settling = true;
        now.emplace(w->ID, p);
    }
    placed = std::move(now);
    return settling;
}

}  // namespace

void owe_next_frame() { owed().next = true; }

void owe_frame_after(std::chrono::steady_clock::duration delay) {
    OwedState& s = owed();
    if (delay <= std::chrono::steady_clock::duration::zero()) {
        s.next = true;
        return;
    }
    if (!s.after || delay < *s.after) s.after = delay;
}

FramesOwed take_frames_owed() {
    OwedState& s = owed();
    FramesOwed out{s.next, s.after};
    s.next = false;
    s.after.reset();
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr) return out;
    if (s.context != g) {
        s.placed.clear();
        s.context = g;
    }
    if (toolkit_settling(*g, s.placed)) out.next = true;
    return out;
}

}  // namespace tf::ui
