#include "util/format.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>

namespace tf {

std::string format_local_datetime(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t bits = static_cast<std::uint64_t>(high) << 32 | low;
    return format_local_datetime_ticks(static_cast<std::int64_t>(bits));
}

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
// The Gregorian calendar repeats every 400 years, weekdays included: 146097 days.
constexpr std::int64_t kFourCenturies = 146'097 * kSecondsPerDay;
// 2000-01-01 00:00:00 UTC: the start of a 400-year window (to 2400) that every C library's
// local-time conversion takes, well away from its limits (some refuse times before 1970 or
// after 3000).
constexpr std::int64_t kWindowStart = 946'684'800;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

// The civil date of a day counted from 1970-01-01 (proleptic Gregorian calendar).
void civil_from_days(std::int64_t z, std::int64_t& y, int& m, int& d) {
    z += 719'468;
    const std::int64_t era = floor_div(z, 146'097);
    const std::int64_t doe = z - era * 146'097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

std::string date_text(int day, int month, std::int64_t year, int hour, int minute) {
    const std::string y = (year >= 0 && year <= 9999) ? fmt::format("{:04}", year) : fmt::format("{:+05}", year);
    return fmt::format("{:02}/{:02}/{} {:02}:{:02}", day, month, y, hour, minute);
}

// The local time of `secs` (seconds since 1970 UTC) by the C library, the year as a
// 64-bit count; false where the library refuses the moment.
bool local_time(std::int64_t secs, std::tm& tm) {
    const auto t = static_cast<std::time_t>(secs);
    if (static_cast<std::int64_t>(t) != secs) return false;
    return localtime_r(&t, &tm) != nullptr;
}

}  // namespace

std::string format_local_datetime_ticks(std::int64_t ticks) {
    // ticks = q * 10^7 + r with 0 <= r < 10^7; 1970 is 11644473600 whole seconds after 1601,
    // so subtracting it from q never overflows. Nanoseconds (r * 100) are dropped anyway.
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    const std::int64_t secs = floor_div(ticks, kTicksPerSecond) - 11'644'473'600;
    std::tm tm{};
    if (local_time(secs, tm))
        return date_text(tm.tm_mday, tm.tm_mon + 1, static_cast<std::int64_t>(tm.tm_year) + 1900, tm.tm_hour,
                         tm.tm_min);
    // A moment the library refuses (the Windows C library takes 1970 to 3000 only): the same
    // moment of the year in the 400-year window the library takes, whose calendar is the
    // same day for day, converted there with that year's zone rules, then moved back by the
    // whole 400-year cycles.
    const std::int64_t cycles = floor_div(secs - kWindowStart, kFourCenturies);
    if (local_time(secs - cycles * kFourCenturies, tm))
        return date_text(tm.tm_mday, tm.tm_mon + 1, static_cast<std::int64_t>(tm.tm_year) + 1900 + cycles * 400,
                         tm.tm_hour, tm.tm_min);
    // No local-time rules at all: the moment in UTC.
    const std::int64_t days = floor_div(secs, kSecondsPerDay);
    const std::int64_t in_day = secs - days * kSecondsPerDay;
    std::int64_t year = 0;
    int month = 0, day = 0;
    civil_from_days(days, year, month, day);
    return date_text(day, month, year, static_cast<int>(in_day / 3600), static_cast<int>(in_day % 3600 / 60));
}

std::string format_duration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) return "?";  // -0.0 < 0.0 is false
    const double r = std::round(seconds);                      // halves away from zero
    const std::uint64_t count = r >= 18446744073709551616.0 ? UINT64_MAX : static_cast<std::uint64_t>(r);
    if (count < 60) return fmt::format("{} s", count);
    const std::uint64_t m = count / 60, s = count % 60;
    if (s == 0) return fmt::format("{} min", m);
    return fmt::format("{} min {:02} s", m, s);
}

std::string format_byte_size(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    double v = static_cast<double>(bytes);
    std::size_t k = 0;
    while (v >= 1024.0 && k + 1 < std::size(kUnits)) {
        v /= 1024.0;
        ++k;
    }
    if (v == std::trunc(v)) return fmt::format("{} {}", static_cast<std::uint64_t>(v), kUnits[k]);
    return fmt::format("{:.2f} {}", v, kUnits[k]);
}

}  // namespace tf
