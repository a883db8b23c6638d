/*
 * Cuts strips off a rectangle one after another and draws each as an undecorated ImGui window. The
 * caller's region is the state carried between calls: edge_panel shrinks it, so the order of the
 * calls decides the layout. For a resizable panel the size is read from window storage before the
 * strip is cut and written back after the grip has run, so a drag takes effect in the next frame.
 * The small functions at the end supply the descriptions that edge_panel consumes.
 */
#include "ui/edge_panels.h"

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>

#include "ui/draw.h"
#include "ui/item.h"
#include "ui/style.h"
#include "ui/ui_probe.h"

namespace tf {
namespace {

using ui::px;

constexpr float kHandlePoints = 5.0f;  // the grip along a resizable panel's inner edge

bool resizable(const EdgePanel& p) { return p.min_size < p.max_size; }

constexpr const char* kSizeKey = "edge_panel_size";  // the panel's size in its window's memory

// A fixed panel: default, minimum and maximum are one value.
EdgePanel fixed(const char* id, PanelEdge edge, float size, PanelMargins margin, int fill_slot,
                std::string_view probe_scope) {
    return EdgePanel{id, edge, size, size, size, margin, fill_slot, probe_scope};
}

// The grip along the inner edge of a resizable panel: drags change `size_pts` within its
// range, and the separator line is drawn along that edge.
void resize_grip(const EdgePanel& panel, float& size_pts) {
    // Units per point, used below to turn mouse movement back into points: at a zoom of 2, a drag
    // of 10 units changes the size by 5 points.
    const float unit = px(1.0f);
    const ImVec2 wmin = ImGui::GetWindowPos(), wsize = ImGui::GetWindowSize();
    const ImVec2 wmax(wmin.x + wsize.x, wmin.y + wsize.y);
    const float grip = px(kHandlePoints);
    ui::ScreenRect handle;
    ImVec2 a, b;
    switch (panel.edge) {
        case PanelEdge::Left:
            handle = {ImVec2(wmax.x - grip, wmin.y), wmax};
            // Half a unit inside the edge, so that a line one unit thick lies wholly within the
            // window.
            a = ImVec2(wmax.x - 0.5f, wmin.y), b = ImVec2(wmax.x - 0.5f, wmax.y);
            break;
        case PanelEdge::Top:
            handle = {ImVec2(wmin.x, wmax.y - grip), wmax};
            a = ImVec2(wmin.x, wmax.y - 0.5f), b = ImVec2(wmax.x, wmax.y - 0.5f);
            break;
        case PanelEdge::Bottom:
            handle = {wmin, ImVec2(wmax.x, wmin.y + grip)};
            a = ImVec2(wmin.x, wmin.y + 0.5f), b = ImVec2(wmax.x, wmin.y + 0.5f);
            break;
    }
    // Not intersected with the current clip rectangle, which the window padding can make narrower
    // than the window and so cut into the grip and the line at its edge.
    ImGui::PushClipRect(wmin, wmax, false);
    const ImGuiID hid = ImGui::GetID("edge_panel_resize");
    ui::item_add(handle.min, handle.max, hid);
    const ui::ItemPress press = ui::item_press(handle.min, handle.max, hid);
    const bool horizontal = panel.edge == PanelEdge::Left;
    if (press.hovered || press.held)
        ImGui::SetMouseCursor(horizontal ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    if (press.held) {
        const ImVec2 d = ImGui::GetIO().MouseDelta;
        // A bottom panel's inner edge is its top, so moving the mouse up, a negative y, has to
        // make it larger.
        const float delta = horizontal ? d.x : (panel.edge == PanelEdge::Top ? d.y : -d.y);
        // Movement past a limit is dropped in each frame, so the panel follows again as soon as
        // the mouse turns back.
        size_pts = std::clamp(size_pts + delta / unit, panel.min_size, panel.max_size);
    }
    ImGui::GetWindowDrawList()->AddLine(a, b, ImGui::GetColorU32(ImGuiCol_Separator), std::max(1.0f, px(1.0f)));
    ImGui::PopClipRect();
}

}  // namespace

// The work area leaves out what main menu bars and the like have reserved, so the first strip
// starts below them.
PanelRegion viewport_region() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    return PanelRegion{ui::to_point(vp->WorkPos), {vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y}};
}

float edge_panel_size_points(const EdgePanel& panel) {
    if (!resizable(panel)) return panel.size;
    const float s = ui::window_stored_float(panel.id, kSizeKey, panel.size);
    // Clamped on reading too, so a stored size outside the panel's present limits cannot reach the
    // layout.
    return std::clamp(s, panel.min_size, panel.max_size);
}

float edge_panel(PanelRegion& region, const EdgePanel& panel, const PanelBody& body) {
    float size_pts = edge_panel_size_points(panel);
    const float size = size_pts * px(1.0f);
    ImVec2 pmin = ui::to_vec(region.min), pmax = ui::to_vec(region.max);
    switch (panel.edge) {
        case PanelEdge::Top:
            // With 20 units left, a strip of 38 gets 20; the region is then empty and later strips
            // on this axis come out with zero thickness.
            pmax.y = std::min(region.min.y + size, region.max.y);
            region.min.y = pmax.y;
            break;
        case PanelEdge::Bottom:
            pmin.y = std::max(region.max.y - size, region.min.y);
            region.max.y = pmin.y;
            break;
        case PanelEdge::Left:
            pmax.x = std::min(region.min.x + size, region.max.x);
            region.min.x = pmax.x;
            break;
    }
    const ui::ThemePalette palette = ui::theme_palette(style_is_dark());
    const PanelMargins& m = panel.margin;

    ImGui::SetNextWindowPos(pmin);
    // ImGui takes a size of 0 as a request to auto-fit that axis, so an empty strip still gets a
    // window of one unit.
    ImGui::SetNextWindowSize(ImVec2(std::max(1.0f, pmax.x - pmin.x), std::max(1.0f, pmax.y - pmin.y)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(px(m.left), px(m.top)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    // ImGui's default minimum of 32 by 32 would make the 26-point function key bar taller than its
    // strip at a zoom of 1.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, palette[static_cast<std::size_t>(panel.fill_slot)].vec4());
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav;
    {
        // Recorded before the panel's own window begins, so that the panel's rectangle is the
        // one it was given (the window itself sits on whole pixels).
        std::string_view name(panel.id);
        while (name.starts_with('#')) name.remove_prefix(1);
        if (ui::ProbeItem* it = ui::probe_add(std::string("panel:").append(name), pmin, pmax)) it->size = size_pts;
    }
    const bool open = ImGui::Begin(panel.id, nullptr, flags);
    // Begin has already used these values; popping them here keeps them from windows that the body
    // opens. The count below must match the pushes above.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(4);
    if (open) {
        if (resizable(panel)) {
            resize_grip(panel, size_pts);
            ui::store_window_float(kSizeKey, size_pts);
        }
        // The right and bottom margins (the window padding gives the left and top ones).
        const ImVec2 inner_max(pmax.x - px(m.right), pmax.y - px(m.bottom));
        ui::limit_content_region(inner_max);
        // Optional, so that the scope can be left out and yet last until the body has returned.
        std::optional<ui::ProbeScope> scope;
        if (!panel.probe_scope.empty()) scope.emplace(panel.probe_scope);
        body(palette);
    }
    // ImGui requires End even when Begin returned false.
    ImGui::End();
    // Measured on the strip, not the window, so it is 0 when nothing was left, and a drag in this
    // frame is not yet included.
    return panel.edge == PanelEdge::Left ? pmax.x - pmin.x : pmax.y - pmin.y;
}

// In points: 5 jobs give 392, while 6 would give 456 and are capped at 416.
float queue_panel_height(std::size_t jobs, float extra) {
    return std::min(64.0f * static_cast<float>(jobs) + 72.0f + extra, 416.0f);
}
// 3 jobs give 268, just under the cap; a fourth no longer adds height.
float progress_panel_height(std::size_t jobs) { return std::min(84.0f * static_cast<float>(jobs) + 16.0f, 268.8f); }
// Without extra, 2 jobs give 140, and 3 would give 202 and are capped at 198.4.
float video_jobs_panel_height(std::size_t k, float extra) {
    return std::min(62.0f * static_cast<float>(k) + 16.0f + extra, 198.4f);
}
// 4 entries give 264; 5 would give 320 and are capped at 308.
float journal_panel_height(std::size_t entries) {
    return std::min(56.0f * static_cast<float>(entries) + 40.0f, 308.0f);
}

EdgePanel top_bar_panel() {
    return fixed("##top_bar", PanelEdge::Top, 38, {10, 10, 0, 0}, ui::kSlotPanelBg, "top_bar");
}
EdgePanel session_bar_panel() {
    return fixed("##session_bar", PanelEdge::Top, 30, {8, 8, 2, 2}, ui::kSlotPanelBg, "session_bar");
}
EdgePanel function_key_bar_panel() {
    return fixed("##function_key_bar", PanelEdge::Bottom, 26, {6, 6, 2, 2}, ui::kSlotPaneBg, "function_key_bar");
}
EdgePanel queue_panel(std::size_t jobs, float extra) {
    return fixed("##queue_panel", PanelEdge::Bottom, queue_panel_height(jobs, extra), {}, ui::kSlotPanelBg,
                 "queue_panel");
}
EdgePanel progress_panel(std::size_t jobs) {
    return fixed("##progress_panel", PanelEdge::Bottom, progress_panel_height(jobs), {12, 12, 8, 8}, ui::kSlotPanelBg,
                 "progress_panel");
}
EdgePanel video_jobs_panel(std::size_t k, float extra) {
    return fixed("##video_jobs_panel", PanelEdge::Bottom, video_jobs_panel_height(k, extra), {12, 12, 8, 8},
                 ui::kSlotPanelBg, "video_jobs_panel");
}
EdgePanel journal_panel(std::size_t entries) {
    return fixed("##journal_panel", PanelEdge::Bottom, journal_panel_height(entries), {}, ui::kSlotPanelBg,
                 "journal_panel");
}
// Starts 224 points wide and can be dragged between 180 and 480; the unequal limits are what give
// it a grip.
EdgePanel sidebar_edge_panel() {
    return EdgePanel{"##sidebar", PanelEdge::Left, 224, 180, 480, {8, 8, 2, 2}, ui::kSlotPanelBg, "sidebar"};
}

}  // namespace tf
