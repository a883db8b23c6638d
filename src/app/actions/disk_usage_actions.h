#pragma once
// The App's side of folder sizes and disk usage: the folder-size request of the details
// view, the start of an analysis, and the frame's intake of both.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tf {

struct App;

// A new analysis of `root` in `App.disk_usage`; a scan still running in the state it
// replaces is stopped. Reached from Ctrl+Shift+D and the palette (`start_disk_usage`, from
// the mount point holding the active tab's folder), the sidebar's drive menu and Rescan.
void spawn_disk_usage_scan(App& app, const std::filesystem::path& root);

// `request_folder_size` on App.folder_sizes; folders on network mounts are never walked
// (nothing is returned for them).
std::optional<std::uint64_t> request_folder_size_in_app(App& app, const std::filesystem::path& folder);

// The logic step's intake: folder sizes, then the disk-usage channel.
void take_folder_sizes_and_disk_usage(App& app);

}  // namespace tf
