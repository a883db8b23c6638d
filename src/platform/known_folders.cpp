#include "platform/known_folders.h"

#include <mutex>

#include "platform/known_folders_system.h"

// The known folders: a test's own when it gave them, else the system's.
namespace tf::platform {
namespace {

std::mutex g_mutex;
UserFoldersForTests g_given;

std::optional<std::filesystem::path> given(std::optional<std::filesystem::path> UserFoldersForTests::*folder) {
    std::lock_guard lock(g_mutex);
    return g_given.*folder;
}

}  // namespace

void set_user_folders_for_tests(UserFoldersForTests folders) {
    std::lock_guard lock(g_mutex);
    g_given = std::move(folders);
}

std::optional<std::filesystem::path> roaming_app_data_folder() {
    if (auto p = given(&UserFoldersForTests::roaming_app_data)) return p;
    return system_roaming_app_data_folder();
}

std::optional<std::filesystem::path> local_app_data_folder() {
    if (auto p = given(&UserFoldersForTests::local_app_data)) return p;
    return system_local_app_data_folder();
}

std::optional<std::filesystem::path> user_cache_folder() {
    if (auto p = given(&UserFoldersForTests::cache)) return p;
    return system_user_cache_folder();
}

std::optional<std::filesystem::path> profile_folder() {
    if (auto p = given(&UserFoldersForTests::profile)) return p;
    return system_profile_folder();
}

std::filesystem::path temp_folder() {
    if (auto p = given(&UserFoldersForTests::temp)) return *p;
    return system_temp_folder();
}

}  // namespace tf::platform
