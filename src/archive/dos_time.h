#pragma once
// DOS dates and times as zip archives store them (two 16-bit fields, seconds in steps of
// two), read and written as UTC: no time zone is ever applied.
#include <cstdint>
#include <optional>

namespace tf {

struct DosDateTime {
    std::uint16_t date = 0;  // bits 15-9 year - 1980, 8-5 month, 4-0 day
    std::uint16_t time = 0;  // bits 15-11 hour, 10-5 minute, 4-0 seconds / 2
    bool operator==(const DosDateTime&) const = default;
};

// Seconds since 1970-01-01 00:00 UTC of the fields taken as a UTC date and time; none when
// a field is out of range (month 0, 30 February, hour 24, ...).
std::optional<std::int64_t> dos_to_unix_seconds(DosDateTime dos);

// The fields of a UTC instant, seconds rounded down to even; instants before 1980 give
// 1980-01-01 00:00:00 and instants after 2107 give 2107-12-31 23:59:58.
DosDateTime dos_from_unix_seconds(std::int64_t seconds);

}  // namespace tf
