#pragma once
// Getting a written file's bytes out of the page cache, so that reading it back reads
// what the disk holds rather than what was just written.
#include <filesystem>

#include "util/error.h"

namespace tf::platform {

// Writes the file's data to the disk, then asks the system to drop its cached pages (a
// system that keeps them anyway is no error). A link at `path` is not followed.
Result<void> flush_and_drop_cached_pages(const std::filesystem::path& path);

}  // namespace tf::platform
