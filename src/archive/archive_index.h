#pragma once
// The member index of a browsed archive and the archive part of a tab.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/error.h"
#include "util/file_time.h"

namespace tf {

class TabLocation;

struct ArchiveIndexEntry {
    std::string name;  // inner path with '/' between components, never empty (normalised)
    std::uint64_t size = 0;
    std::optional<FileTime> modified;
    bool is_dir = false;
    bool operator==(const ArchiveIndexEntry&) const = default;
};

// The archive part of a tab, in record order.
struct ArchiveTabState {
    std::filesystem::path archive_path;    // the archive file on the local disk
    std::filesystem::path virtual_root;    // \ARCHIVE\<n>
    std::vector<ArchiveIndexEntry> index;  // in the archive's order, read once on entering

    // What a tab with this part shows (archive/archive_tab.cpp).
    static const TabLocation& tab_location();
};

// The one message of a background index read.
using ArchiveIndexResult = Result<std::vector<ArchiveIndexEntry>>;

// \ARCHIVE\<number>
inline std::filesystem::path archive_virtual_root(std::uint64_t number) {
    return std::filesystem::path("\\ARCHIVE\\" + std::to_string(number));
}

}  // namespace tf
