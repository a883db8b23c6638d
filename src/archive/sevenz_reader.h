#pragma once
// The 7z reader, on libarchive: each call opens the archive file afresh (a regular file
// only), reads with an empty password, and runs under a UTF-8 character locale of the
// calling thread so that every name comes out as UTF-8.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "util/file_time.h"

namespace tf {

struct SevenZipEntry {
    std::string name;  // as stored, in UTF-8
    bool is_dir = false;
    std::uint64_t size = 0;
    std::optional<FileTime> modified;
    std::optional<FileTime> accessed;
    std::optional<FileTime> created;
};

// Takes one piece of a member's data.
using ByteSink = std::function<Result<void>(const char* data, std::size_t size)>;

// Every entry of the archive's headers, in the archive's order; no data is decoded.
Result<std::vector<SevenZipEntry>> read_7z_entries(const std::filesystem::path& archive);

// Streams the data of the first entry whose stored name, or failing that whose normalised
// name, is `name`, to `sink`; the data's CRC-32 is checked by the library at its end. An
// error of the sink ends the read and is returned as it is.
Result<void> read_7z_member(const std::filesystem::path& archive, std::string_view name, const ByteSink& sink);

}  // namespace tf
