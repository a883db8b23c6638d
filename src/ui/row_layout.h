#pragma once
// Rows of items placed one by one along a line, from its left end rightwards or from its
// right end leftwards, each item centred vertically in the row. The size of an item is
// known before it is drawn (ui::button_frame_size, ui::toolbar_icon_button_size, a text's
// measure...), so the right-hand groups of the bars and the dialog footers are laid out in
// the frame they are drawn in.
#include <imgui.h>

#include "ui/palette.h"

namespace tf {

class RowPlacer {
public:
    enum class From { Left, Right };
    // `start`: the x where the first item begins (From::Left) or ends (From::Right); `top` and
    // `height`: the row's band; `gap`: the space between consecutive items (ImGui units).
    RowPlacer(From from, float start, float top, float height, float gap);

    // Moves the layout cursor to where an item of `size` goes next and returns that corner.
    ImVec2 place(ImVec2 size);
    // Space before the next item, on top of the gap.
    void space(float units);
    // Counts an item `width` wide that was laid out by other means (a group with a placer
    // of its own, starting at edge()), without moving the cursor.
    void skip(float width);
    // True when an item `width` wide placed next stays on this side of `limit` (it ends at
    // or before it, Left; it starts at or after it, Right).
    bool fits(float width, float limit) const;
    // The x the next item starts from (Left) or ends at (Right), without the gap.
    float edge() const { return edge_; }
    float top() const { return top_; }
    float height() const { return height_; }

private:
    From from_;
    float edge_, top_, height_, gap_;
    bool first_ = true;
};

// A row across the current window's content width at the cursor, `height` high: its band.
// The band is laid out at once; `end_row` puts the cursor back under it once its items
// have been placed.
struct RowBand {
    float left = 0, right = 0, top = 0, height = 0;
    ImVec2 after{};  // the cursor under the band
};
RowBand take_row(float height);
void end_row(const RowBand& band);

// The shared vertical toolbar divider (4 points, a 1 x 18 line, 4 points) as the next item
// of `row`, centred in it.
void place_divider(RowPlacer& row, const ui::ThemePalette& palette);
// The width place_divider takes in a row (ImGui units).
float divider_width();

}  // namespace tf
