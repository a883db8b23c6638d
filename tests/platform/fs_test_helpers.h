#pragma once
// Small helpers of the file-system tests of the platform layer, shared by the cases both
// systems run and the Linux-only ones.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/file_ops.h"
#include "util/error.h"

namespace tf::platform::fs_test {

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The error number of a failed call (-1 when it has none), 0 for a success.
template <class T>
int code_of(const Result<T>& r) {
    return r ? 0 : r.error().os_code.value_or(-1);
}

// The file-system fallbacks forced for the life of the guard.
struct ForcedFallbacks {
    explicit ForcedFallbacks(FsFallbacks f) { force_fs_fallbacks(f); }
    ~ForcedFallbacks() { force_fs_fallbacks({}); }
};

// The options the configuration file is written with: fixed mode, links followed, the
// folder synced, the in-place fallback, and a fixed temporary name.
inline AtomicWriteOptions config_like() {
    AtomicWriteOptions o;
    o.mode = 0600;
    o.through_links = true;
    o.sync_folder = true;
    o.in_place_fallback = true;
    o.temp_prefix = ".test-tmp-";
    return o;
}

}  // namespace tf::platform::fs_test
