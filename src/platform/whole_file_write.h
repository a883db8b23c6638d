#pragma once
// Writing a whole file in place: opened for writing (created when missing, truncated when
// present) and the bytes written. Not atomic: the last resort where no temporary file can
// be made beside the target. Anything but a regular file (a FIFO, a device, a folder) is
// refused with "not a regular file" and left as it was.
#include <filesystem>
#include <string_view>

#include "util/error.h"

namespace tf::platform {

Result<void> write_whole_file_in_place(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tf::platform
