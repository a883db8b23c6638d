#pragma once
// Date, time, duration and size texts. Pure functions; the date text reads
// the computer's time-zone rules (TZ, /etc/localtime).
#include <cstdint>
#include <string>

#include "util/file_time.h"

namespace tf {

// A file time (signed 100 ns ticks since 1601-01-01 UTC, as its two 32-bit halves) as
// local "%d/%m/%Y %H:%M"; seconds and fractions dropped.
std::string format_local_datetime(std::uint32_t low, std::uint32_t high);
// The same for ticks held in one 64-bit value (the bits read as signed).
std::string format_local_datetime_ticks(std::int64_t ticks);
inline std::string format_local_datetime(FileTime t) {
    return format_local_datetime_ticks(static_cast<std::int64_t>(t));
}

// "{} s", "{} min", "{} min {:02} s", or "?" when not finite or negative.
std::string format_duration(double seconds);

// Divided by 1024 while at least 1024; "B", "kB", "MB" ... ; two decimals unless whole.
std::string format_byte_size(std::uint64_t bytes);

}  // namespace tf
