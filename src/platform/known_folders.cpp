#include "platform/known_folders.h"

#include <mutex>
#include <utility>

// The folders tests give in place of the user's, read by each system's lookups.
namespace tf::platform {
namespace {

std::mutex& folders_mutex() {
    static std::mutex m;
    return m;
}
std::optional<UserFolders>& set_folders() {
    static std::optional<UserFolders> folders;
    return folders;
}

}  // namespace

void set_user_folders_for_tests(std::optional<UserFolders> folders) {
    std::lock_guard lock(folders_mutex());
    set_folders() = std::move(folders);
}

std::optional<UserFolders> detail::user_folders_for_tests() {
    std::lock_guard lock(folders_mutex());
    return set_folders();
}

}  // namespace tf::platform
