#pragma once
// The member index of a browsed archive and the archive part of a tab. The
// archive readers that fill the index come with the archive subsystem.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/file_time.h"

namespace tf {

struct ArchiveIndexEntry {
    std::string name;  // inner path with '/' separators; zip folder members end with '/'
    std::uint64_t size = 0;
    std::optional<FileTime> modified;
    bool is_dir = false;
    bool operator==(const ArchiveIndexEntry&) const = default;
};

// The archive part of a tab, in record order.
struct ArchiveTabState {
    std::filesystem::path archive_path;  // the archive file on the local disk
    std::filesystem::path virtual_root;  // \ARCHIVE\<n>
    std::vector<ArchiveIndexEntry> index;  // in the archive's order, read once on entering
};

// \ARCHIVE\<number>
inline std::filesystem::path archive_virtual_root(std::uint64_t number) {
    return std::filesystem::path("\\ARCHIVE\\" + std::to_string(number));
}

}  // namespace tf
