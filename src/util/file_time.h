#pragma once
// File times as the panes keep them: unsigned 64-bit counts of 100-nanosecond intervals
// since 1601-01-01 UTC (the Windows file-time scale).
#include <cstdint>
#include <limits>

namespace tf {

using FileTime = std::uint64_t;

// Seconds from 1601-01-01 to 1970-01-01.
inline constexpr std::int64_t kFileTimeUnixOffsetSeconds = 11644473600;

// (seconds + 11644473600) * 10^7 + nanoseconds / 100; times before 1601 become 0, times past
// the end of the scale become its largest value.
constexpr FileTime file_time_from_unix(std::int64_t seconds, std::uint32_t nanoseconds) {
    constexpr std::int64_t kMaxSeconds =
        static_cast<std::int64_t>(std::numeric_limits<FileTime>::max() / 10'000'000u) - kFileTimeUnixOffsetSeconds - 1;
    if (seconds < -kFileTimeUnixOffsetSeconds) return 0;
    if (seconds > kMaxSeconds) return std::numeric_limits<FileTime>::max();
    const auto s = static_cast<FileTime>(seconds + kFileTimeUnixOffsetSeconds);
    return s * 10'000'000u + (nanoseconds % 1'000'000'000u) / 100u;
}

}  // namespace tf
