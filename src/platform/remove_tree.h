#pragma once
// Removal for good of a file, a link or a whole folder, never through a link.
#include <filesystem>

#include "util/error.h"

namespace tf::platform {

// Removes `path`: a file or a link (the link itself), or a folder with everything in it.
// The folder is walked with openat(O_NOFOLLOW | O_DIRECTORY) and unlinkat: a link met
// inside is removed as a link and its target is never entered. Every entry that can be
// removed is; the first failure is returned, naming the entry when it is not `path`.
Result<void> remove_tree_no_follow(const std::filesystem::path& path);

}  // namespace tf::platform
