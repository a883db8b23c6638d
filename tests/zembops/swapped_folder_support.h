#pragma once
// What the tests of folders swapped during a job share.
#include <string>

#include "platform/file_ops.h"
#include "zembops_test_util.h"

namespace zt {

// "f<i>", the names both the user's folder and the outside one hold.
inline std::string file_name(int i) { return "f" + std::to_string(i); }

// Whether the job told a folder that was replaced while it ran.
inline bool has_changed_folder_error(const JobRun& run) {
    const std::string text = tf::platform::folder_changed_error().text;
    for (const auto& e : run.errors())
        if (e.error == text) return true;
    return false;
}

}  // namespace zt
