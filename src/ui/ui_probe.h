#pragma once
// The per-frame UI probe (test harness): the shared widgets and the text and icon helpers
// record what they draw, one item each, in drawing order: a stable name, the visible
// rectangle in window points (cut to the window it is drawn in, itself cut to its parent),
// whether any of it is visible, the enabled flag, text, font and size, colour, icon and tint, tooltip,
// and for pane rows the selected and cursor marks.
//
// Recording is off unless a test turns it on (`probe_enable`) or the environment variable
// TARNWICK_UI_PROBE names a file; then every frame is also written to that file as one
// JSON line {"frame": n, "items": [...]} (keys without a value left out). The file is
// emptied when the first frame ends; one that cannot be opened or written (a missing
// folder, a FIFO, a full disk) is told once on the standard error output and by
// `probe_log_error`, and no further line is written to it.
//
// Frames are delimited by hooks on the ImGui context, installed by `probe_install` (the
// UI step calls it once) or on the first item recorded in a context.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/palette.h"
#include "util/error.h"

namespace tf::ui {

struct ProbeItem {
    std::string name;
    ImVec4 rect{};  // x, y, w, h in window points: the part inside the clip rectangle
    // false: outside its window whole (rect is then the rectangle as drawn), or in a window
    // the toolkit hides in this frame
    bool visible = true;
    std::optional<bool> enabled;
    std::optional<std::string> text;
    std::optional<std::string> font;  // "GeistMono-Medium", ... or "body"
    std::optional<float> size;        // text or icon size in points
    std::optional<Rgba> color;        // text colour (or fill of a frame)
    std::optional<std::string> icon;  // Lucide name
    std::optional<Rgba> tint;         // icon tint
    std::optional<std::string> tooltip;
    std::optional<bool> selected;
    std::optional<bool> cursor;
    std::optional<bool> hovered;  // a pane row or cell drawn with the hover highlight

    ImVec2 center() const { return ImVec2(rect.x + rect.z * 0.5f, rect.y + rect.w * 0.5f); }
    ImVec2 min() const { return ImVec2(rect.x, rect.y); }
    ImVec2 max() const { return ImVec2(rect.x + rect.z, rect.y + rect.w); }
};

struct ProbeFrame {
    int frame = 0;  // ImGui's frame count
    std::vector<ProbeItem> items;

    // The first item with exactly this name, or whose name ends with "/" + name.
    const ProbeItem* find(std::string_view name) const;
    std::vector<const ProbeItem*> find_all_prefix(std::string_view prefix) const;
};

// Whether items are recorded now.
bool probe_enabled();
// Turns recording on or off for tests (the environment variable turns it on by itself).
void probe_enable(bool on);
// Hooks the frame boundaries of the current ImGui context (idempotent). Opens the file of
// TARNWICK_UI_PROBE the first time.
void probe_install();

// Tests: every frame from the next one on is written to `path`, as with TARNWICK_UI_PROBE
// (recording is on while a file is named); an empty path stops writing. Forgets an earlier
// file's error.
void probe_log_to(const std::filesystem::path& path);
// Why the probe file is not written (its opening or a write failed); nullopt while it is,
// or when none is named.
std::optional<Error> probe_log_error();

// The last finished frame and the one being drawn.
const ProbeFrame& probe_last_frame();
const ProbeFrame& probe_current_frame();

// Records one item named `local` under the current scopes; nullptr when recording is off.
// The rectangle is cut to the current window's visible rectangle (an item wholly outside
// it keeps its rectangle and is marked not visible). The enabled flag is taken from ImGui's
// current item flags. Duplicate names in a frame
// get "#2", "#3", ...
ProbeItem* probe_add(std::string_view local, ImVec2 min, ImVec2 max);
// The last item recorded by probe_add in this frame at the current scope depth (for
// attaching a tooltip); nullptr when none.
ProbeItem* probe_last_item();
// Sets the tooltip of the last item (see probe_last_item).
void probe_set_tooltip(std::string_view text);

// Overrides the local name of the next item recorded at this scope depth.
void probe_next_name(std::string_view name);

// Names the items recorded while it lives "scope/...". Nested scopes join with "/".
class ProbeScope {
public:
    explicit ProbeScope(std::string_view name);
    // Names the items "item's name/..." (the sub-items of a widget).
    explicit ProbeScope(const ProbeItem* item);
    ~ProbeScope();
    ProbeScope(const ProbeScope&) = delete;
    ProbeScope& operator=(const ProbeScope&) = delete;

private:
    bool pushed_ = false;
};

// The frame as the JSON line written to the file (without the newline).
std::string probe_frame_json(const ProbeFrame& frame);

// Tests: forget everything recorded (frames, scopes) without touching the hooks.
void probe_reset();

}  // namespace tf::ui
