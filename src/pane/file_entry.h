#pragma once
// One row of any listing (local, archive or remote).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "util/file_time.h"

namespace tf {

struct FileEntry {
    std::string name;            // lossy text of the file-system name
    std::filesystem::path path;  // full path: raw bytes for local rows
    std::string extension;       // lower-cased, without the dot; empty for folders
    std::uint64_t size = 0;
    std::optional<FileTime> modified;  // always present for local rows
    bool is_dir = false;
    bool is_link = false;
    bool hidden = false;
    bool is_parent = false;
    bool operator==(const FileEntry&) const = default;
};

// The parent row "..", leading to `parent`.
inline FileEntry parent_row(std::filesystem::path parent) {
    FileEntry e;
    e.name = "..";
    e.path = std::move(parent);
    e.is_dir = true;
    e.is_parent = true;
    return e;
}

// The extension rule for non-folders: the text after the last '.',
// lower-cased with full Unicode lower-casing; none when the name has no '.' or its
// only '.' is its first character.
std::string extension_of_name(std::string_view name);

}  // namespace tf
