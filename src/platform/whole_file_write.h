#pragma once
// Writing a whole file in place: opened for writing (created when missing, truncated when
// present) and the bytes written. Not atomic: the last resort where no temporary file can
// be made beside the target. Anything but a regular file (a FIFO, a device, a folder) is
// refused with "not a regular file" and left as it was.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "util/error.h"

namespace tf::platform {

// `mode`: the permission bits the file is given, whatever the umask; nullopt leaves an
// existing file's as they are and gives a new one those of a new user file.
Result<void> write_whole_file_in_place(const std::filesystem::path& path, std::string_view bytes,
                                       std::optional<std::uint32_t> mode = std::nullopt);

}  // namespace tf::platform
