#include "platform/private_temp.h"
#include "util/path_compare.h"

namespace tf::platform {

bool is_safe_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    // On a system of drives a stream of another file or a device is not a file of the folder.
    return kLocalPathSyntax != PathSyntax::Drive || !is_drive_system_special_name(name);
}

}  // namespace tf::platform
