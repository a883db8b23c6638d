#pragma once
// The user's known folders. Each lookup asks the system every time and keeps no state;
// nullopt means the system gives no such folder.
#include <filesystem>
#include <optional>

namespace tf::platform {

// Per-user settings that follow the user (roaming application data).
std::optional<std::filesystem::path> roaming_app_data_folder();
// Per-user data that stays on this machine (local application data).
std::optional<std::filesystem::path> local_app_data_folder();
// Per-user data kept only to save work, which may be deleted at any time (the cache).
std::optional<std::filesystem::path> user_cache_folder();
// The user's profile (home) folder.
std::optional<std::filesystem::path> profile_folder();
// The program's configuration folder, <roaming>/TarnwickFiler/TarnwickFiler/config;
// nullopt when the roaming or the local application-data folder cannot be found (both
// are looked up; only the roaming one enters the path).
std::optional<std::filesystem::path> project_config_folder();
// The user's folder for temporary files.
std::filesystem::path temp_folder();

// Folders a test gives in place of the user's own: each one set is the answer of its
// lookup above on every system (the cache's too where it is the local application data).
// nullopt gives the system's folders back. Set and read from any thread.
struct UserFolders {
    std::optional<std::filesystem::path> profile;
    std::optional<std::filesystem::path> roaming_app_data;
    std::optional<std::filesystem::path> local_app_data;
    std::optional<std::filesystem::path> cache;
};
void set_user_folders_for_tests(std::optional<UserFolders> folders);

namespace detail {
// The folders set by set_user_folders_for_tests, nullopt when none are.
std::optional<UserFolders> user_folders_for_tests();
}  // namespace detail

}  // namespace tf::platform
