#pragma once
// The program's private per-user temporary folder, in the user's temporary folder
// (known_folders.h's temp_folder): tarnwickfiler-<uid> on Linux, tarnwickfiler on Windows
// (mode 0700, created when missing, refused when it is not a folder of ours), and the
// files the pane model keeps there: the copies of archive members and remote files in
// `tarnwickfiler_open` and `tarnwickfiler_edit`, and the drag trace file. Nothing in it is
// ever reached through a symbolic link.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace tf::platform {

// The folder itself, checked: created with mode 0700 when missing; an existing one must be
// a real folder (not a link) owned by this user, and loses any group or other access.
Result<std::filesystem::path> private_temp_folder();

// `name` (one component, say "tarnwickfiler_open") inside the private folder, created when
// missing; a link or a non-folder in its place is refused.
Result<std::filesystem::path> private_temp_subfolder(std::string_view name);

// Writes `bytes` whole to folder/name, replacing an existing file of that name (a new
// file beside it, then renamed over it); the name must be one plain component.
Result<void> write_temp_file(const std::filesystem::path& folder, std::string_view name, std::string_view bytes);

// Hands the bytes of one piece to the file being written.
using TempWrite = std::function<Result<void>(const char* data, std::size_t size)>;

// As write_temp_file, with the bytes handed piece by piece by `produce` to the write it is
// given: the file replaces an older one only once `produce` succeeded and the bytes are on
// disk. An error of `produce` or of a write is returned as it is and leaves nothing behind.
Result<void> write_temp_file_streamed(const std::filesystem::path& folder, std::string_view name,
                                      const std::function<Result<void>(const TempWrite& write)>& produce);

// Appends `bytes` to folder/name (created with mode 0600), never through a link.
Result<void> append_to_file(const std::filesystem::path& folder, std::string_view name, std::string_view bytes);

// A name that may become one component of a local path: not "", ".", "..", and without
// '/', '\' or NUL; on a system of drives, not a name that system reads as something else
// than a file of its folder either (is_drive_system_special_name: ':', CON, NUL, COM1, ...).
bool is_safe_file_name(std::string_view name);

}  // namespace tf::platform
