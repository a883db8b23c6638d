#pragma once
// How the file system holding a folder finds names: by their bytes, or without regard to
// letter case (NTFS and FAT as Windows uses them; on Linux vfat, exFAT and ext4 folders
// with case folding). Two names that differ only in case are then one file there.
#include <filesystem>

namespace tf::platform {

// True when names in `folder` are found without regard to letter case. A folder not made
// yet has the rule of its nearest existing parent; one that cannot be asked counts as the
// system's usual rule.
bool folder_names_ignore_case(const std::filesystem::path& folder);

}  // namespace tf::platform
