#include "platform/name_case.h"

namespace tf::platform {

// Windows opens, renames and creates files by names compared without regard to case on
// every file system it mounts, whatever the volume could store.
bool folder_names_ignore_case(const std::filesystem::path&) { return true; }

}  // namespace tf::platform
