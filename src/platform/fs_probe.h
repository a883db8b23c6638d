#pragma once
// Quick questions about a local path, links followed.
#include <filesystem>

namespace tf::platform {

// The path names an existing folder (its metadata can be read, links followed).
bool is_existing_folder(const std::filesystem::path& path);
// The path names something that exists (links followed).
bool path_exists(const std::filesystem::path& path);
// The path names a regular file this user may run (links followed).
bool is_executable_file(const std::filesystem::path& path);

}  // namespace tf::platform
