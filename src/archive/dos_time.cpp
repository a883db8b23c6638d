/*
 * Converts between packed DOS date and time fields and Unix seconds, taking both as UTC. Reading
 * unpacks the bits, rejects fields that name no real moment and counts days with days_from_civil;
 * writing clamps the instant to what the fields can hold, then splits it with civil_from_days. The
 * two day functions undo each other and count years from March, so a leap day comes last in its
 * year.
 */
#include "archive/dos_time.h"

namespace tf {
namespace {

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // January and February belong to the year before. 1980-01-01 becomes year 1979, with era 4,
    // yoe 379, doy 306 and doe 138732, which gives day 3652.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The -3 wraps as an unsigned value and the sum wraps back, so March is month 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t y;
    unsigned m, d;
};

Civil civil_from_days(std::int64_t z) {
    z += 719468;
    // The offset makes the division round down for negative day counts too.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Civil{static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

}  // namespace

std::optional<std::int64_t> dos_to_unix_seconds(DosDateTime dos) {
    const int year = 1980 + (dos.date >> 9);
    const int month = (dos.date >> 5) & 0x0f;
    const int day = dos.date & 0x1f;
    const int hour = dos.time >> 11;
    const int minute = (dos.time >> 5) & 0x3f;
    const int second = (dos.time & 0x1f) * 2;
    // The month is checked first because days_in_month indexes its table with it.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
    // The seconds field can hold 30 or 31, which double to 60 and 62 and are refused here.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
           minute * 60 + second;
}

DosDateTime dos_from_unix_seconds(std::int64_t seconds) {
    constexpr std::int64_t kFirst = 315532800;  // 1980-01-01 00:00:00 UTC
    // The clamp also keeps the division and remainder below from being negative.
    if (seconds < kFirst) seconds = kFirst;
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    Civil c = civil_from_days(days);
    // Seven bits of year end at 1980 + 127 = 2107.
    if (c.y > 2107)
        return DosDateTime{static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31),
                           static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29)};
    const auto hour = static_cast<unsigned>(rest / 3600);
    const auto minute = static_cast<unsigned>(rest % 3600 / 60);
    const auto second = static_cast<unsigned>(rest % 60);
    DosDateTime out;
    out.date = static_cast<std::uint16_t>(((c.y - 1980) << 9) | (c.m << 5) | c.d);
    out.time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
    return out;
}

}  // namespace tf
