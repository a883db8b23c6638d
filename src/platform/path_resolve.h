#pragma once
// Paths resolved against the process's current folder and the links on disk.
#include <filesystem>
#include <optional>

namespace tf::platform {

// The process's current folder; none when it cannot be read (it was deleted, say).
std::optional<std::filesystem::path> current_folder();
// `path` made absolute against the current folder; `path` itself when that cannot be read.
std::filesystem::path absolute_path(const std::filesystem::path& path);
// `path` with the links and the "." and ".." of its existing leading part resolved, the rest
// appended as it is; `path` itself when that fails.
std::filesystem::path weakly_resolved_path(const std::filesystem::path& path);

}  // namespace tf::platform
