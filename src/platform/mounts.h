#pragma once
// Which mounted file system holds a path: the disk key of the job scheduler.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tf::platform {

// One line of a mountinfo table (proc(5)), with the octal escapes ("\040" for a space,
// "\011", "\012", "\134") decoded.
struct MountEntry {
    std::string mount_point;
    std::string fs_type;
    std::string source;
    std::string root;           // the mounted part of its file system ("/" for the whole)
    std::string super_options;  // the per-superblock options, e.g. "rw,subvol=/@home"
    unsigned major = 0;
    unsigned minor = 0;
    std::string label;  // the volume's label where the table gives it (Windows); else empty
};

// Parses the text of a mountinfo table; lines that do not have the expected shape are
// passed over.
std::vector<MountEntry> parse_mountinfo(std::string_view text);

// The mount point of the longest entry of `table` that holds `absolute_path` (an
// absolute, already resolved path), compared component by component. nullopt when no
// entry holds it (an empty table, or a relative path).
std::optional<std::string> mount_point_in(const std::vector<MountEntry>& table,
                                          const std::filesystem::path& absolute_path);

// The mount point of the file system that holds `path`, read from this process's
// mountinfo. A path that does not exist is looked up by its nearest existing ancestor;
// links are resolved first. nullopt for a relative path or when the table is unreadable.
std::optional<std::string> mount_point_of(const std::filesystem::path& path);

}  // namespace tf::platform
