/*
 * Answers questions about a path with stat, which follows links, so a link counts as its target
 * and a broken one as absent. An empty path, a NUL inside it or a failed call gives false.
 */
#include "platform/fs_probe.h"

#include <sys/stat.h>

#include <unistd.h>
#include "platform/linux/path_nul.h"

namespace tf::platform {

bool is_existing_folder(const std::filesystem::path& path) {
    struct stat st {};
    return !path.empty() && !holds_nul(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool path_exists(const std::filesystem::path& path) {
    struct stat st {};
    return !path.empty() && !holds_nul(path) && ::stat(path.c_str(), &st) == 0;
}

// Execute permission alone is not enough, since folders carry it too; hence the test for a regular
// file.
bool is_executable_file(const std::filesystem::path& path) {
    struct stat st {};
    return !path.empty() && !holds_nul(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace tf::platform
