#pragma once
// The checksum module: SHA-256 of a local file and the `.sha256` side file
// kept next to it. The one place that defines the side-file format.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace zembops {

using Digest = std::array<std::uint8_t, 32>;

inline constexpr std::size_t kHashBufferSize = std::size_t{1} << 20;  // 1 MiB

// The SHA-256 of the whole file, read in 1 MiB blocks into one reused buffer.
tf::Result<Digest> sha256_file(const std::filesystem::path& path);

// As sha256_file, testing `cancel` before every read: nullopt when it was set.
std::optional<tf::Result<Digest>> sha256_file_cancellable(const std::filesystem::path& path,
                                                          const std::atomic<bool>& cancel);

// The side file of `path`: its full path text with ".sha256" appended.
std::filesystem::path sidecar_path(const std::filesystem::path& path);

// The first white-space separated token that, once its leading '*' are dropped, is
// exactly 64 hexadecimal digits (either case).
std::optional<Digest> parse_sha256_text(std::string_view text);

// Writes "<64 lower-case hex>  <file name>\n" as the whole content of the side file.
tf::Result<void> write_sidecar(const std::filesystem::path& path, const Digest& digest);

std::string hex_lower(const Digest& digest);

}  // namespace zembops
