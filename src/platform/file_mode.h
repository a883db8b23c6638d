#pragma once
// The read-only mark of a local file. Linux has no read-only attribute; its stand-in is a
// file that nobody may write (no write permission bit set). Removing the mark gives the
// owner the write permission (u+w) and leaves the other bits as they were.
#include <filesystem>

#include "util/error.h"

namespace tf::platform {

// True when the file's status can be read (links followed) and no write bit is set.
bool has_read_only_mark(const std::filesystem::path& path);
// Adds the owner's write permission; the error when the status cannot be read or changed.
Result<void> remove_read_only_mark(const std::filesystem::path& path);

}  // namespace tf::platform
