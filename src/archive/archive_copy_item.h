#pragma once
// One member to copy out of a browsed archive: the member's inner name and the local
// path it is written to. The copy out of an archive tab builds the list; the archive's
// copy-out worker writes them.
#include <filesystem>
#include <string>

namespace tf {

struct ArchiveCopyItem {
    std::string inner_path;             // the member's name inside the archive, '/'-separated
    std::filesystem::path destination;  // where the member is written
    bool is_dir = false;
    bool operator==(const ArchiveCopyItem&) const = default;
};

}  // namespace tf
