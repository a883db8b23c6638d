#pragma once
// The steps whose form differs from one system to the other, beneath the code both share
// (the atomic write, the files and folders of file_ops). Each system's folder defines them.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/file_ops.h"
#include "util/error.h"

namespace tf::platform {

// Puts the complete temporary file `temp` in the place of `target` in one rename, which
// replaces a file or a link there and refuses a folder.
Result<void> replace_with_temporary(const std::filesystem::path& temp, const std::filesystem::path& target);

// Closes a descriptor of ReadFile, WriteFile or DirHandle; nothing is checked.
void close_descriptor(int fd);

// Copies `from` into `to` from offset 0 as copy_data says, by a copy the system makes
// itself (the extents cloned where the file system can). Nullopt when it cannot for these
// files and nothing was copied: copy_data reads and writes them instead.
Result<std::optional<std::uint64_t>> copy_data_by_system(ReadFile& from, WriteFile& to, std::uint64_t expected_size);

// The error `e` met at `where` inside a tree being removed, naming it: "\"where\": text" in
// English, "« where » : text" in French.
Error error_of_entry(const std::filesystem::path& where, const Error& e);

// The fallbacks tests force (force_fs_fallbacks): files without names, renames without
// the never-replace flag.
bool unnamed_files_forced_off();
bool rename_noreplace_forced_off();

}  // namespace tf::platform
