#pragma once
// The sidebar: favorites, saved remote locations and the drives with their
// free space; draws and then applies at most one action in the same frame.
//
// The per-frame UI step calls, while `App.sidebar_visible` is set and after the other edge
// panels: `refresh_drives_if_due(app)`, then `sidebar_panel(app, region)` with the region
// left for the sidebar and the panes; the pane area then gets what is left of the region.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "ui/edge_panels.h"
#include "ui/palette.h"
#include "ui/toolkit_types.h"

namespace tf {

struct App;

struct SidebarGoTo {
    std::filesystem::path path;
};
struct SidebarRemoveFavorite {
    std::size_t index = 0;
};
struct SidebarAnalyzeDrive {
    std::filesystem::path path;
};
struct SidebarConnectRemote {
    std::size_t index = 0;
};
struct SidebarRemoveRemote {
    std::size_t index = 0;
};
using SidebarAction = std::variant<std::monostate, SidebarGoTo, SidebarRemoveFavorite, SidebarAnalyzeDrive,
                                   SidebarConnectRemote, SidebarRemoveRemote>;

// Draws the panel at the left edge of `region` (an edge panel, resizable, 224 points at
// first, 180 to 480), takes its strip out of the region and applies its action. Returns the
// panel's width in ImGui units.
float sidebar_panel(App& app, PanelRegion& region);
// The same over [min, max].
float sidebar_panel(App& app, ImVec2 min, ImVec2 max);
// The panel's body: both sections in a scroll area, into the current window; fills `action`.
void sidebar_body(App& app, const ui::ThemePalette& palette, SidebarAction& action);

// The two sections, into the current window; they fill `action` (last write wins).
void sidebar_favorites_list(App& app, const ui::ThemePalette& palette, const std::filesystem::path& current,
                            SidebarAction& action);
void sidebar_computer_list(App& app, const ui::ThemePalette& palette, const std::filesystem::path& current,
                           SidebarAction& action);

// Applies one action (the table).
void apply_sidebar_action(App& app, SidebarAction action);

// The last action the sidebar produced (tests), and its frame.
const SidebarAction& sidebar_last_action();

// `path_display_name`: the last component as text, or the whole path.
std::string path_display_name(const std::filesystem::path& path);

// The usage bar's filled fraction: 1 - available / total in single precision, 0 when total
// is 0, clamped to 0..1 when drawn.
float drive_used_fraction(std::uint64_t available, std::uint64_t total);

}  // namespace tf
