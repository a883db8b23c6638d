#pragma once
// The details table and its rows, hand-drawn: one
// invisible button per row, only the rows in view built (ImGuiListClipper).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pane/row_events.h"
#include "pane/tab.h"
#include "pane/types.h"
#include "ui/palette.h"
#include "ui/toolkit_types.h"

namespace tf {

struct App;

// Column offsets and widths in ImGui units from the table's left edge (Name, Ext., Size,
// Modified), for a table `width` wide: Ext. 56, Size 86, Modified 140 points, Name the rest
// but at least 140; the style's horizontal item spacing between columns.
struct DetailsColumns {
    float x[4]{};
    float w[4]{};
    float total = 0;  // the table's width (wider than asked when Name is at its minimum)
};
DetailsColumns details_columns(float width);

// The header label of a column in the current language.
std::string_view sort_header_text(SortColumn column);

// One header cell at (x, top) of the given height; true when clicked.
bool sort_column_header(const ui::ThemePalette& palette, std::string_view label, SortColumn column, SortColumn current,
                        SortOrder order, ImVec2 cell_min, float cell_width, float height);
// The header row, its four cells; a click sets `header_click`.
// `origin`: the top-left corner of the first cell; `height`: the header row's height.
void pane_header_row(const ui::ThemePalette& palette, SortColumn current, SortOrder order,
                     std::optional<SortColumn>& header_click, const DetailsColumns& columns, ImVec2 origin,
                     float height);

// Everything one drawing of the table reads.
struct DetailsInputs {
    App& app;
    PaneSide side;
    const Tab& tab;
    const std::vector<std::size_t>& visible;
    const ui::ThemePalette& palette;
    std::optional<std::size_t> scroll_request;  // an entry index (the cursor)
};

// The header band and the body in the rest of the current window: fills `header_click`
// and `events` (entry indices).
void pane_details_table(const DetailsInputs& in, std::optional<SortColumn>& header_click, RowEvents& events);

// The body (a child scroll area) `size` big at the cursor; it scrolls sideways when the
// columns are wider than it. Returns its sideways scroll offset.
float pane_details_body(const DetailsInputs& in, const DetailsColumns& columns, ImVec2 size, RowEvents& events);

// One row at the layout cursor; returns whether its response is hovered.
bool pane_details_row(const DetailsInputs& in, const DetailsColumns& columns, std::size_t position, bool hovered_mark,
                      RowEvents& events);

// Cuts `text` to `max_width` (ImGui units) in `font` with a trailing "…"; `text` itself
// when it fits.
std::string ellipsize(std::string_view text, float max_width, ImFont* font, float size_px);

// Row pitch of the body in ImGui units: 20 points plus the style's vertical item spacing.
float details_row_pitch();

// The scroll offset that centres the band holding entry `index` in a view `view_h` high:
// bands of `per_band` visible entries each, `pitch` apart, `content_h` in all (ImGui units).
// An index that is not visible counts by its own number, within the last band. Both the
// details table and the icon grids scroll the cursor into view with it.
float band_scroll_offset(const std::vector<std::size_t>& visible, std::size_t index, std::size_t per_band, float pitch,
                         float content_h, float view_h);

}  // namespace tf
