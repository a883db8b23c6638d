#pragma once
// What the pane views and the sidebar keep in `App`:
// the shell-icon cache, the hover-preview slot, per-side view
// memory, the events the views recorded in the last frame, and the hooks towards other
// subsystems (folder sizes, thumbnails, copy/move, ZIP, remote connections, disk usage).
// No ImGui types here: app.h includes this header.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pane/filter.h"
#include "pane/row_events.h"
#include "pane/types.h"

namespace tf {

struct App;

// ------------------------------------------------------------------

// A shell icon uploaded as a texture (a handle of the UI texture factory, ImTextureID).
struct ShellIconTexture {
    void* texture = nullptr;
    int width = 0;
    int height = 0;
    bool operator==(const ShellIconTexture&) const = default;
};

// `App.icon_cache`: key text -> texture, or none when the shell gave no usable icon.
struct IconCache {
    std::unordered_map<std::string, std::optional<ShellIconTexture>> entries;
    // The texture factory generation the textures belong to (ui::texture_generation());
    // a change of factory (tests) forgets them without destroying them.
    std::uint64_t generation = 0;
    // How many times the shell (the icon theme) was asked: once per key.
    std::uint64_t shell_lookups = 0;
};

// ------------------------------------------------------------------ seam
namespace preview_seam {

// The result of `hover_text_preview`.
struct HoverText {
    enum class Kind : std::uint8_t { Image = 0, Text = 1, NoPreview = 2 };
    Kind kind = Kind::NoPreview;
    std::string text;  // Text only
    bool operator==(const HoverText&) const = default;
};

// The state of one thumbnail request.
struct ThumbState {
    enum class Kind : std::uint8_t { Pending = 0, Failed = 1, Ready = 2 };
    Kind kind = Kind::Pending;
    void* texture = nullptr;  // Ready only
    int width = 0, height = 0;
};

}  // namespace preview_seam

// `App.hover_preview`: the last previewed path and its text preview.
struct HoverPreviewSlot {
    std::filesystem::path path;
    preview_seam::HoverText text;
};

// ------------------------------------------------------------------ seams

// Operations of subsystems that the views call but that live elsewhere. An empty function
// means that the operation is not installed: the view then does what the comment says.
struct PaneViewHooks {
    // `request_folder_size` with App.folder_sizes: the size when known; may start
    // a computation. Empty: no size is ever known ("..." in the Size column, 0 when sorting).
    std::function<std::optional<std::uint64_t>(App&, const std::filesystem::path&)> request_folder_size;
    // `request_thumbnail` with App.thumbnails. Empty: Pending (no loader can start,
    // so the caller asks again in a later frame; the grid shows the shell icon).
    std::function<preview_seam::ThumbState(App&, const std::filesystem::path&, std::string_view extension, int size)>
        request_thumbnail;
    // `start_copy_move` of the active pane's selection (toolbar buttons 9, 10).
    // Empty: nothing.
    std::function<void(App&, bool is_move)> start_copy_move;
    // `create_zip_dialog` (toolbar button 11). Empty: nothing.
    std::function<void(App&)> create_zip_dialog;
    // `new_connect_form` for a side, replacing App.connect_form (toolbar button 12).
    // Empty: nothing.
    std::function<void(App&, PaneSide)> new_connect_form;
    // sidebar: `connect_form_from_favorite` (remote favourite j, active side) into
    // App.connect_form, then `validate_and_connect`. Empty: nothing.
    std::function<void(App&, std::size_t remote_favorite)> connect_remote_favorite;
    // `spawn_disk_usage_scan` (sidebar "Analyze space usage..."). Empty: nothing.
    std::function<void(App&, const std::filesystem::path&)> spawn_disk_usage_scan;
};

// What the views recorded for one pane in the last frame it was drawn (for tests and for
// whoever applies events elsewhere): the row events as the rows set them (entry indices of
// the listing as it was drawn) and the header click.
struct PaneFrameRecord {
    RowEvents events;
    std::optional<SortColumn> header_click;
    int frame = -1;  // ImGui frame count of the drawing
};

// What the size re-sort knows of a listing it has checked: the rows
// from `folders_end` on are files in order, so later frames only look at the folders.
struct SizeResortMemo {
    const void* tab = nullptr;
    std::uint64_t generation = 0;
    SortOrder order = SortOrder::Asc;
    std::size_t rows = 0;
    std::size_t folders_end = 0;
    bool valid = false;
};

// `App.pane_views`: the views' memory and seams.
struct PaneViewState {
    PaneViewHooks hooks;
    // Filtered rows per side, with the tab they were computed for (a tab switch or a
    // re-sort by the size column starts a fresh cache).
    std::array<VisibleIndexCache, 2> visible{};
    std::array<const void*, 2> visible_tab{nullptr, nullptr};
    std::array<std::filesystem::path, 2> visible_path{};
    std::array<PaneFrameRecord, 2> last{};
    std::array<SizeResortMemo, 2> resort{};
};

}  // namespace tf
