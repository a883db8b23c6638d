#pragma once
// The user's known folders. Each lookup asks the system every time and keeps no state;
// nullopt means the system gives no such folder. A test may give folders of its own in
// place of the system's (set_user_folders_for_tests).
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

// The folders a test gives in place of the user's own, on either system (Windows looks
// its folders up by their ids, whatever the environment says). Each one given is what its
// lookup above answers; one left out is still the system's, unless `others_missing` says
// the system gives none of the four optional folders left out (the temporary folder left
// out stays the system's).
struct UserFoldersForTests {
    std::optional<std::filesystem::path> profile = std::nullopt;
    std::optional<std::filesystem::path> roaming_app_data = std::nullopt;
    std::optional<std::filesystem::path> local_app_data = std::nullopt;
    std::optional<std::filesystem::path> cache = std::nullopt;
    std::optional<std::filesystem::path> temp = std::nullopt;
    bool others_missing = false;
};
// Replaces the folders given before; an empty set puts the system's folders back. Safe
// from any thread (the lookups may run on workers meanwhile).
void set_user_folders_for_tests(UserFoldersForTests folders);

}  // namespace tf::platform
