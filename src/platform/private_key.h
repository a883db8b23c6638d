#pragma once
// A secret of random bytes kept in a file that only the current user can read, made on
// first use. Whoever can read the file can read what it protects: the file's owner and
// permission bits are what bind it to the account.
#include <cstddef>
#include <filesystem>
#include <string>

#include "util/error.h"

namespace tf::platform {

// The `size` bytes held in `file`. When there is no such file, its missing folders are
// made with mode 0700 and the file is written unnamed with mode 0600, `size` random bytes,
// then linked in under its name; when another process linked its own first, that one is
// read. Refused (and left alone): anything but a regular file (a link included), a file
// of another owner, one with any group or other permission bit, or one of another size.
Result<std::string> read_or_create_private_key(const std::filesystem::path& file, std::size_t size);

}  // namespace tf::platform
