#pragma once
// The icon grids: the views Icons and Large icons of a pane, cells of an icon
// (or, in Large icons, a thumbnail) over the name, only the rows in view built.
#include <cstddef>

#include "pane/types.h"
#include "ui/palette.h"

namespace tf {

struct App;

struct GridMetrics {
    float icon = 32;    // points
    float cell_w = 92;  // points
    float cell_h = 70;  // points
    bool large = false;
};
inline constexpr GridMetrics kIconsGrid{32.0f, 92.0f, 70.0f, false};
inline constexpr GridMetrics kLargeIconsGrid{112.0f, 132.0f, 152.0f, true};

// floor(max(width, cell) / cell), at least 1 (both in the same unit).
std::size_t grid_column_count(float available_width, float cell_width);

// Draws the grid of the active tab of the side in the rest of the current window, then
// applies its events (apply_pane_interactions, then drag_and_drop) and records them in
// App.pane_views.last for the side.
void icon_grid_view(App& app, PaneSide side, const GridMetrics& metrics, const ui::ThemePalette& palette);

}  // namespace tf
