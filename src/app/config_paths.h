#pragma once
// Where the per-user files live. Every operation asks the system each time
// and keeps no state.
#include <cstddef>
#include <filesystem>
#include <optional>

namespace tf {

// The largest configuration file read: a larger one is not a configuration of ours.
inline constexpr std::size_t kConfigFileMaxBytes = std::size_t{64} << 20;

// The project's folders: <roaming>/TarnwickFiler/TarnwickFiler/config.
struct ProjectDirs {
    std::filesystem::path config_dir;
};

// Absent when the roaming or the local application-data folder cannot be found (both
// are always looked up; only the roaming one enters the configuration folder).
std::optional<ProjectDirs> project_dirs();

// <config_dir>/config.json, creating the configuration folder (and its parents) first;
// a failure to create it is ignored. Without project folders: the relative path
// "tarnwickfiler_config.json" (the current folder), nothing created. Never fails.
std::filesystem::path config_file_path();

// The user's profile (home) folder, or "." when the system gives none. Never fails.
std::filesystem::path default_pane_path();

// default_pane_path() as record text: "." also when the folder's name is not valid
// UTF-8 (such a path never enters the configuration record).
std::string default_pane_path_text();

}  // namespace tf
