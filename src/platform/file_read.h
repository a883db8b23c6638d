#pragma once
// Reading local files, regular files only. The open never blocks (a FIFO without a writer,
// a device) and anything that is not a regular file is refused before a byte is read: a
// folder with the system's "is a directory" error, any other kind with "not a regular
// file". Once the file is known to be regular, reads block as usual.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/file_ops.h"
#include "util/error.h"

namespace tf::platform {

// Opens a regular file for reading: its status is looked at before opening (so a device
// is never opened) and again on the open descriptor. `follow_link` false refuses a link
// at `path` itself. The error of a missing file answers true to is_not_found.
Result<ReadFile> open_regular_file(const std::filesystem::path& path, bool follow_link = true);

// A regular file open for reading, with the size its status gave once open. A reader that
// got exactly that many bytes has the file as it was opened and need not read again to
// learn that it ends; other counts tell nothing (some system files say 0 and hold more).
struct ListedFile {
    ReadFile file;
    std::uint64_t size = 0;
};

// Opens a file that its folder's listing gave as a regular file, without looking at its
// status first (the listing did): a link at `path` is refused, the open never blocks, and
// the open file must still be a regular file (anything else is refused as above). For
// walks that open many small files.
Result<ListedFile> open_listed_regular_file(const std::filesystem::path& path);

// The error given for an item that is not a regular file (nor a folder).
Error not_a_regular_file_error();
// True for the error of open_regular_file on such an item.
bool is_not_a_regular_file(const Error& e);

struct WholeFile {
    std::string bytes;
    FileInfo info;           // the status of the open file
    bool too_large = false;  // more than the limit: `bytes` is empty, info.size the size seen
};

// The whole content of a regular file holding at most `max_bytes`. A larger one (by its
// size, or because it grew while it was read) gives too_large instead of its bytes.
Result<WholeFile> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes, bool follow_link = true);

// The first `max_bytes` of a regular file (all of it when it is shorter).
Result<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t max_bytes, bool follow_link = true);

}  // namespace tf::platform
