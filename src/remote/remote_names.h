#pragma once
// The one check of names that come from a server before they become listing rows, job
// items or path parts: a name that could leave its folder is dropped.
#include <algorithm>
#include <string_view>
#include <vector>

#include "remote/remote_fs.h"

namespace tf {

// False for "", ".", "..", and any name holding '/', '\' or NUL.
inline bool remote_name_acceptable(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Removes every entry whose name is not acceptable, keeping the order of the rest.
inline void drop_unacceptable_remote_names(std::vector<RemoteEntry>& entries) {
    std::erase_if(entries, [](const RemoteEntry& e) { return !remote_name_acceptable(e.name); });
}

}  // namespace tf
