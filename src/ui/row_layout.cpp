/*
 * Places items along a row by moving one edge coordinate away from the starting end. take_row
 * reserves the band in ImGui's layout and remembers the cursor below it, a RowPlacer then moves
 * the cursor for each item, and end_row restores the remembered position.
 */
#include "ui/row_layout.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui/draw.h"
#include "ui/widgets.h"

namespace tf {

RowPlacer::RowPlacer(From from, float start, float top, float height, float gap)
    : from_(from), edge_(start), top_(top), height_(height), gap_(gap) {}

// From the right, starting at 100 with gap 4, widths 20 and 10 land at x 80 and 66: the gap is
// applied before each item but the first.
ImVec2 RowPlacer::place(ImVec2 size) {
    if (!first_) edge_ += from_ == From::Left ? gap_ : -gap_;
    first_ = false;
    // Rounded down to whole units: a 17-high item in a 30-high row sits 6 below its top. An item
    // taller than the row starts at the top, not above it.
    const float y = top_ + std::max(0.0f, std::floor((height_ - size.y) * 0.5f));
    ImVec2 at;
    if (from_ == From::Left) {
        at = ImVec2(edge_, y);
        edge_ += size.x;
    } else {
        edge_ -= size.x;
        at = ImVec2(edge_, y);
    }
    ImGui::SetCursorScreenPos(at);
    return at;
}

bool RowPlacer::fits(float width, float limit) const {
    const float gap = first_ ? 0.0f : gap_;
    return from_ == From::Left ? edge_ + gap + width <= limit : edge_ - gap - width >= limit;
}

void RowPlacer::space(float units) { edge_ += from_ == From::Left ? units : -units; }

void RowPlacer::skip(float width) {
    if (!first_) edge_ += from_ == From::Left ? gap_ : -gap_;
    first_ = false;
    edge_ += from_ == From::Left ? width : -width;
}

RowBand take_row(float height) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    height = std::max(height, 1.0f);
    ImGui::ItemSize(ImVec2(width, height), 0.0f);
    return RowBand{pos.x, pos.x + width, pos.y, height, ImGui::GetCursorScreenPos()};
}

float divider_width() { return ui::px(9.0f); }

void place_divider(RowPlacer& row, const ui::ThemePalette& palette) {
    row.place(ImVec2(divider_width(), ui::px(18.0f)));
    // The divider centres itself on the height of the line it follows: give it none, so it
    // stays where the row put it.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->DC.CurrLineSize.y = 0;
    w->DC.PrevLineSize.y = 0;
    ui::toolbar_divider(palette);
}

void end_row(const RowBand& band) { ImGui::SetCursorScreenPos(band.after); }

}  // namespace tf
