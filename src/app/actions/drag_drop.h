#pragma once
// Drag and drop out of the panes: entries of a local tab are dragged to other
// programs as files offered for copying; a drop onto a folder row of the pane the drag
// started from queues a move of the dragged items into that folder; every drag whose end
// position is known leaves one line in the trace file `tarnwickfiler_dnd_debug.log` (in
// the private temporary folder).
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pane/row_events.h"
#include "pane/types.h"

namespace tf {

struct App;
struct Tab;

inline constexpr const char* kDragTraceFile = "tarnwickfiler_dnd_debug.log";

// A drop target with its folder path, as lists them (the row's path from the
// tab's listing, the rectangle as min and max corners in window points).
struct ResolvedDropTarget {
    std::filesystem::path path;
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};
std::vector<ResolvedDropTarget> resolve_drop_targets(const Tab& tab, const std::vector<DropTarget>& targets);

// The first target containing the point (edges included) whose path is none of the
// dragged paths (by components).
std::optional<std::filesystem::path> drop_target_at(float x, float y, const std::vector<ResolvedDropTarget>& targets,
                                                    const std::vector<std::filesystem::path>& dragged);

// What the view that starts a drag knows of the surface it draws on.
struct DragSurface {
    // Window pixels per point of the drop rectangles (the zoom as the view draws it). Not
    // finite or not above 0: the configured zoom is taken.
    float pixels_per_point = 1.0f;
    // Called once the system's drag loop has returned: the widget kit forgets the pressed
    // button and the active item, so the row that started the drag takes no release as a
    // click and the Escape that cancelled it reaches no shortcut. May be empty.
    std::function<void()> release_pointer;
};

// Called by the pane views when `drag_started` is set, after apply_pane_interactions.
void drag_and_drop(App& app, PaneSide side, std::size_t row, const std::vector<DropTarget>& targets,
                   const DragSurface& surface);

// The trace line of one drag (without the final line feed), for the given system time in
// Windows file-time intervals.
std::string drag_trace_line(std::uint64_t intervals, int cursor_x, int cursor_y, float ppp, float corner_x,
                            float corner_y, float local_x, float local_y,
                            const std::vector<ResolvedDropTarget>& targets,
                            const std::optional<std::filesystem::path>& dest);

// Shortest decimal text of a 32-bit float that reads back to it, without exponent and
// without a fraction when whole (1.25, 1, 0.5).
std::string shortest_float_text(float v);

}  // namespace tf
