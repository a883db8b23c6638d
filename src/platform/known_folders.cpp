#include "platform/known_folders.h"

#include <mutex>

#include "platform/known_folders_system.h"

// The known folders: a test's own when it gave them, else the system's.
namespace tf::platform {
namespace {

std::mutex g_mutex;
UserFoldersForTests g_given;

// The folder given, or the system's lookup's answer when none was (nothing when the test
// said the system has none).
std::optional<std::filesystem::path> given_or(std::optional<std::filesystem::path> UserFoldersForTests::*folder,
                                              std::optional<std::filesystem::path> (*system)()) {
    {
        std::lock_guard lock(g_mutex);
        if (g_given.*folder) return g_given.*folder;
        if (g_given.others_missing) return std::nullopt;
    }
    return system();
}

}  // namespace

void set_user_folders_for_tests(UserFoldersForTests folders) {
    std::lock_guard lock(g_mutex);
    g_given = std::move(folders);
}

std::optional<std::filesystem::path> roaming_app_data_folder() {
    return given_or(&UserFoldersForTests::roaming_app_data, &system_roaming_app_data_folder);
}

std::optional<std::filesystem::path> local_app_data_folder() {
    return given_or(&UserFoldersForTests::local_app_data, &system_local_app_data_folder);
}

std::optional<std::filesystem::path> user_cache_folder() {
    return given_or(&UserFoldersForTests::cache, &system_user_cache_folder);
}

std::optional<std::filesystem::path> profile_folder() {
    return given_or(&UserFoldersForTests::profile, &system_profile_folder);
}

std::filesystem::path temp_folder() {
    {
        std::lock_guard lock(g_mutex);
        if (g_given.temp) return *g_given.temp;
    }
    return system_temp_folder();
}

}  // namespace tf::platform
