#include "util/format.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tf {

std::string format_local_datetime(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t bits = static_cast<std::uint64_t>(high) << 32 | low;
    return format_local_datetime_ticks(static_cast<std::int64_t>(bits));
}

std::string format_local_datetime_ticks(std::int64_t ticks) {
    // ticks = q * 10^7 + r with 0 <= r < 10^7; 1970 is 11644473600 whole seconds after 1601,
    // so subtracting it from q never overflows. Nanoseconds (r * 100) are dropped anyway.
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    std::int64_t q = ticks / kTicksPerSecond;
    if (ticks % kTicksPerSecond < 0) --q;  // round down for times before the origin
    const std::time_t secs = static_cast<std::time_t>(q - 11'644'473'600);
    std::tm tm{};
    if (localtime_r(&secs, &tm) == nullptr) {
        std::fputs("No such local time\n", stderr);
        std::abort();
    }
    const long long year = static_cast<long long>(tm.tm_year) + 1900;
    const std::string y = (year >= 0 && year <= 9999) ? fmt::format("{:04}", year) : fmt::format("{:+05}", year);
    return fmt::format("{:02}/{:02}/{} {:02}:{:02}", tm.tm_mday, tm.tm_mon + 1, y, tm.tm_hour, tm.tm_min);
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
