#pragma once
// Edge panels: the main window's viewport is cut, one strip after another, into panels
// along its edges; what is left after the last one is the pane area.
//
//     PanelRegion region = viewport_region();
//     edge_panel(region, top_bar_panel(), [&](const ui::ThemePalette& p) { top_bar(p, app); });
//     edge_panel(region, journal_panel(n), [&](const ui::ThemePalette& p) { ... });
//     pane_area(app, region.min, region.max);
//
// Each panel is an ImGui window of its own under a fixed identity, placed over its strip
// without decoration, filled with one ThemePalette slot, its body laid out inside the
// panel's inner margins. A top panel takes the top of what is left, a bottom panel the
// bottom (so bottom panels drawn one after another stack upwards), a left panel the left.
// Sizes and margins are in points (multiplied by the zoom); the region is in ImGui units.
#include <cstddef>
#include <functional>
#include <string_view>

#include "ui/palette.h"
#include "ui/screen_point.h"

namespace tf {

enum class PanelEdge : unsigned char { Top, Bottom, Left };

// Inner margins, points.
struct PanelMargins {
    float left = 0, right = 0, top = 0, bottom = 0;
};

struct EdgePanel {
    const char* id = "";  // the panel's window name, fixed and distinct from every other panel's
    PanelEdge edge = PanelEdge::Top;
    float size = 0;  // points: the height of a top or bottom panel, the width of a left one
    // Resizable when min_size < max_size: `size` is then the starting size, the user drags the
    // inner edge within [min_size, max_size] and the panel remembers the size while it lives.
    float min_size = 0, max_size = 0;
    PanelMargins margin;
    int fill_slot = ui::kSlotPanelBg;  // ThemePalette slot of the fill
    std::string_view probe_scope;      // names the body's probe items "<scope>/..." (none when empty)
};

// A rectangle in ImGui screen units.
struct PanelRegion {
    ui::ScreenPoint min, max;
};

// The main viewport's work area.
PanelRegion viewport_region();

// The body gets the palette built for this panel (from the dark-mode flag of the style in
// effect) and draws into the panel's window at its cursor, inside the margins.
using PanelBody = std::function<void(const ui::ThemePalette&)>;

// Draws `panel` at its edge of `region` and takes its strip out of `region`. The strip
// never reaches beyond the region (a panel taller than what is left gets what is left).
// Returns the panel's size along its axis, ImGui units.
float edge_panel(PanelRegion& region, const EdgePanel& panel, const PanelBody& body);

// A resizable panel's size in points as it stands (the starting size before it was drawn).
float edge_panel_size_points(const EdgePanel& panel);

// The panels of the main window, in the order they are cut. Heights of the bottom panels
// follow what they list and are capped.
EdgePanel top_bar_panel();
EdgePanel session_bar_panel();
EdgePanel function_key_bar_panel();
// `extra`: points the listed jobs need beyond 64 each (a question's answers and their
// rows).
EdgePanel queue_panel(std::size_t jobs, float extra = 0);
EdgePanel progress_panel(std::size_t jobs);
// `extra`: points the listed jobs need beyond 62 each (a running job's statistics line).
EdgePanel video_jobs_panel(std::size_t listed_video_jobs, float extra = 0);
EdgePanel journal_panel(std::size_t entries);
EdgePanel sidebar_edge_panel();

// min(64 n + 72 + extra, 416), min(84 n + 16, 268.8), min(62 k + 16 + extra, 198.4),
// min(56 n + 40, 308).
float queue_panel_height(std::size_t jobs, float extra = 0);
float progress_panel_height(std::size_t jobs);
float video_jobs_panel_height(std::size_t listed_video_jobs, float extra = 0);
float journal_panel_height(std::size_t entries);

}  // namespace tf
