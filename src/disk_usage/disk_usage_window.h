#pragma once
// The disk-usage window: status row, breadcrumb, the list of the shown folder and its
// treemap; shown while `App.disk_usage` is present.
#include <cstdint>
#include <optional>
#include <vector>

namespace tf {

struct App;
struct DiskUsageState;

// What the user asked for while the window was drawn, applied right after it.
struct DiskUsageRequests {
    bool close = false;
    bool cancel = false;
    bool rescan = false;
    std::optional<std::vector<std::uint32_t>> zoom_path;
};

// The list panel's width for an available width `w` (points):
// min(clamp(0.32 w, 220, 380), max(w - 200, 150)).
float disk_usage_list_width(float w);

// Draws the body into the current window.
void disk_usage_window_body(const DiskUsageState& state, DiskUsageRequests& requests);

// The UI step's part: the window while the state is present, then its requests: close
// (stops a running scan, drops the state), cancel, rescan, else the new zoom path.
void disk_usage_window_step(App& app);
void apply_disk_usage_requests(App& app, DiskUsageRequests& requests);

}  // namespace tf
