/*
 * Opens a path for reading only if it is a regular file, passing each failure back as an error
 * value. One opener checks the path first and the open file again; the other checks the open file
 * alone.
 */
#include "platform/file_read.h"

#include <windows.h>

#include <cerrno>
#include <utility>

#include "platform/win32/win_file.h"

namespace tf::platform {
namespace {

// Folders get the system's own error, other special files the fixed text.
Result<void> require_regular(FileType type) {
    if (type == FileType::Regular) return {};
    if (type == FileType::Directory) return std::unexpected(os_error(EISDIR));
    return std::unexpected(not_a_regular_file_error());
}

}  // namespace

Result<ReadFile> open_regular_file(const std::filesystem::path& path, bool follow_link) {
    auto st = follow_link ? stat_info(path) : lstat_info(path);
    if (!st) return std::unexpected(st.error());
    // Must precede the type check, which would give a link the fixed text instead of ELOOP.
    if (!follow_link && st->type == FileType::Symlink) return std::unexpected(os_error(ELOOP));
    // Refuses a folder or special file before any open is tried on it.
    if (auto ok = require_regular(st->type); !ok) return std::unexpected(ok.error());
    auto file = ReadFile::open(path, follow_link);
    if (!file) return std::unexpected(file.error());
    // The item may have been replaced between the two looks: the open file decides.
    auto info = file->info();
    if (!info) return std::unexpected(info.error());
    if (auto ok = require_regular(info->type); !ok) return std::unexpected(ok.error());
    return file;
}

Result<ListedFile> open_listed_regular_file(const std::filesystem::path& path) {
    auto file = ReadFile::open(path, false);
    if (!file) return std::unexpected(file.error());
    auto info = file->info();
    if (!info) return std::unexpected(info.error());
    if (auto ok = require_regular(info->type); !ok) return std::unexpected(ok.error());
    // The size comes from the open file, not the path, so it describes the very file handed back.
    return ListedFile{.file = std::move(*file), .size = info->size};
}

}  // namespace tf::platform
