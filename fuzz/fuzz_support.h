#pragma once
// What the fuzz targets share: the input as text or as fields, the input as a file for
// the parsers that read files, and the check that aborts on a broken promise.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/whole_file_write.h"

namespace tf::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Aborts with `what` when `ok` is false: libFuzzer records the input, a test run fails.
inline void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The input cut at each NUL byte into at most `count` fields (the last takes the rest);
// missing fields are empty.
inline std::vector<std::string_view> fields(std::string_view text, std::size_t count) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < count) {
        const std::size_t nul = text.find('\0');
        if (nul == std::string_view::npos) break;
        out.push_back(text.substr(0, nul));
        text.remove_prefix(nul + 1);
    }
    out.push_back(text);
    out.resize(count);
    return out;
}

// The input written as the file `name` of a folder of this process's own (made once,
// below the system's temporary folder, removed when the process ends); the same path for
// every input.
inline std::filesystem::path input_file(std::string_view name, std::string_view bytes) {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            std::random_device random;
            path = std::filesystem::temp_directory_path() /
                   ("tf-fuzz-" + std::to_string(random()) + "-" + std::to_string(random()));
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ignored;  // what cannot be removed stays in the temporary folder
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    std::filesystem::path path = folder.path / std::string(name);
    check(platform::write_whole_file_in_place(path, bytes).has_value(), "the input file cannot be written");
    return path;
}

}  // namespace tf::fuzz
