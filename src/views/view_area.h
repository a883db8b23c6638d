#pragma once
// The pane area: the split of the central region between the two panes, the
// frame of each pane and its body (tab strip, toolbar, path bar, filter badge, then the
// details table, an icon grid or the placeholder), with the pieces' action slots applied
// right after each piece.
//
// The per-frame UI step calls `pane_area(app, min, max)` once per frame with the central
// region (everything the edge panels leave free, in ImGui screen units), after the sidebar.
#include <cstddef>
#include <optional>
#include <vector>

#include "pane/row_events.h"
#include "pane/tab.h"
#include "pane/types.h"
#include "ui/palette.h"
#include "ui/toolkit_types.h"

namespace tf {

struct App;
struct DragSurface;

// `central_panel_ui`: both panes into [min, max] (their own ImGui windows).
void pane_area(App& app, ImVec2 min, ImVec2 max);

// The surface a drag out of a pane starts from: the widget kit's pixels per point, and
// its pointer let go after the system's drag loop.
DragSurface pane_drag_surface();

// The width range of the left pane for a central region `width` wide (any unit):
// [220, max(width - 220, 220)], with the default half of the width clamped into it.
struct SplitRange {
    float lo = 0, hi = 0, initial = 0;
};
SplitRange pane_split_range(float width_points);
// The left pane's width in points as the split keeps it (after the last pane_area).
float pane_split_width_points();

// `pane_frame_colours`, in the current (pane) window.
void pane_frame_colours(App& app, PaneSide side);
// `pane_pair_view`, in the current (pane) window.
void pane_pair_view(App& app, PaneSide side, const ui::ThemePalette& palette, bool active);

// The visible indices of the active tab of the side (the filter), kept between
// frames per side.
const std::vector<std::size_t>& pane_visible_indices(App& app, PaneSide side);

// The size re-sort of a local tab sorted by Size (every frame the details table is
// drawn). Requests every folder's size; sorts again only when the order changed (then the
// listing generation grows by one); the ".." row stays first and is not sized. True when
// the order changed.
bool size_resort(App& app, PaneSide side);

// A header click sorts again, and the row events of this frame follow their entries:
// turned into paths before the listing is read and sorted again, then back into the new
// entry indices (an event whose entry is gone is dropped).
void apply_header_click(Tab& tab, SortColumn column, bool show_hidden, RowEvents& events);

// The number of entries that are not the ".." row.
std::size_t entries_without_parent(const Tab& tab);

}  // namespace tf
