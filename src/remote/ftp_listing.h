#pragma once
// The lines of an FTP LIST reply read as entries: the UNIX form, the DOS form and the
// facts form, tried in that order; dates read as UTC.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/remote_fs.h"

namespace tf {

// The entry of one listing line (no line end), or nullopt when no form accepts it.
// `now_unix` (seconds since 1970, UTC) places dates given with a time and no year.
// Names are as the line gives them; "." and ".." are not dropped here.
std::optional<RemoteEntry> parse_ftp_list_line(std::string_view line, std::int64_t now_unix);

// The entries of a whole LIST reply: lines split at LF, one trailing CR removed, empty
// lines skipped, invalid UTF-8 replaced; a first line "total N" is not an entry; names
// that could leave the folder ("", ".", "..", '/', '\', NUL) are dropped.
std::vector<RemoteEntry> parse_ftp_listing(std::string_view data, std::int64_t now_unix);

// Seconds since 1970 as a file time; times before 1970 become 1970-01-01 00:00:00.
FileTime ftp_file_time(std::int64_t unix_seconds);

}  // namespace tf
