#pragma once
// Pictures of files from the Windows shell: whatever thumbnail handler is installed for the
// file's type draws it, else the shell gives the type's icon. The Windows build only.
#include <filesystem>

#include "platform/rgba_pixels.h"
#include "util/error.h"

namespace tf::platform {

// The shell's picture of the file at `path`, fitted into a square of `size` pixels with its
// aspect ratio kept ('/' in the path is read as '\'). The call enters a single-threaded COM
// apartment of its own on the calling thread and leaves it before it returns: call it on a
// fresh thread, whatever apartment the caller's thread is in. A bitmap without an alpha
// channel comes fully opaque. Error: the shell cannot parse the path, the type has no image
// factory, the factory or the pixel copy failed.
Result<RgbaPixels> shell_thumbnail_pixels(const std::filesystem::path& path, int size);

}  // namespace tf::platform
