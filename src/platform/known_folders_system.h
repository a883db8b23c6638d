#pragma once
// What each system answers for the known folders of known_folders.h; known_folders.cpp
// gives a test's folders first.
#include <filesystem>
#include <optional>

namespace tf::platform {

std::optional<std::filesystem::path> system_roaming_app_data_folder();
std::optional<std::filesystem::path> system_local_app_data_folder();
std::optional<std::filesystem::path> system_user_cache_folder();
std::optional<std::filesystem::path> system_profile_folder();
std::filesystem::path system_temp_folder();

}  // namespace tf::platform
