// Date and time texts (in the local time zone, set through TZ).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "util/format.h"

namespace tf {
namespace {

// Sets TZ for the test's lifetime and restores it.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

constexpr std::int64_t kTicks = 10'000'000;
constexpr std::int64_t ticks_of_unix(std::int64_t secs) { return (secs + 11'644'473'600) * kTicks; }

std::string at(std::int64_t ticks) {
    const auto bits = static_cast<std::uint64_t>(ticks);
    return format_local_datetime(static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32));
}

TEST(FormatLocalDatetime, UnixEpochPlus30SecondsUsesTheLocalOffsetAndDropsSeconds) {
    {
        ScopedTz tz("UTC");
        EXPECT_EQ(at(ticks_of_unix(30)), "01/01/1970 00:00");
    }
    {
        ScopedTz tz("Europe/Paris");  // CET (+1) in 1970
        EXPECT_EQ(at(ticks_of_unix(30)), "01/01/1970 01:00");
    }
    {
        ScopedTz tz("America/New_York");
        EXPECT_EQ(at(ticks_of_unix(30)), "31/12/1969 19:00");
    }
}

TEST(FormatLocalDatetime, PatternAndTruncation) {
    ScopedTz tz("Europe/Paris");
    // 2024-03-07 08:05:59.9999999 UTC = 09:05:59 CET: minutes are not rounded up.
    const std::int64_t t = ticks_of_unix(1709798759) + 9'999'999;
    EXPECT_EQ(at(t), "07/03/2024 09:05");
    EXPECT_EQ(format_local_datetime_ticks(t), "07/03/2024 09:05");
    EXPECT_EQ(format_local_datetime(static_cast<FileTime>(t)), "07/03/2024 09:05");
}

TEST(FormatLocalDatetime, DaylightSavingChangesUseTheirOwnOffsets) {
    ScopedTz tz("Europe/Paris");
    // Spring: 2024-03-31 01:00 UTC, the clock jumps from 02:00 CET to 03:00 CEST.
    EXPECT_EQ(at(ticks_of_unix(1711846740)), "31/03/2024 01:59");  // 00:59 UTC
    EXPECT_EQ(at(ticks_of_unix(1711846800)), "31/03/2024 03:00");  // 01:00 UTC
    // Autumn: 2024-10-27 01:00 UTC, the clock goes back from 03:00 CEST to 02:00 CET.
    EXPECT_EQ(at(ticks_of_unix(1729990770)), "27/10/2024 02:59");  // 00:59:30 UTC
    EXPECT_EQ(at(ticks_of_unix(1729990830)), "27/10/2024 02:00");  // 01:00:30 UTC, a minute later
}

TEST(FormatLocalDatetime, TimesBeforeTheUnixEpochRoundDown) {
    ScopedTz tz("UTC");
    EXPECT_EQ(at(ticks_of_unix(0) - 1), "31/12/1969 23:59");            // 100 ns before 1970
    EXPECT_EQ(at(ticks_of_unix(-60) + 5'000'000), "31/12/1969 23:59");  // 23:59:00.5
    EXPECT_EQ(at(ticks_of_unix(-61) + 5'000'000), "31/12/1969 23:58");  // 23:58:59.5
    EXPECT_EQ(at(0), "01/01/1601 00:00");
    EXPECT_EQ(at(-1), "31/12/1600 23:59");  // a negative file time, before 1601
}

TEST(FormatLocalDatetime, HalvesAreCombinedAsOneSigned64BitValue) {
    ScopedTz tz("UTC");
    const std::int64_t t = ticks_of_unix(1'000'000'000);  // 2001-09-09 01:46:40 UTC
    const auto bits = static_cast<std::uint64_t>(t);
    EXPECT_EQ(
        format_local_datetime(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu), static_cast<std::uint32_t>(bits >> 32)),
        "09/09/2001 01:46");
    // Year with four digits, far extremes do not stop the program.
    EXPECT_EQ(at(ticks_of_unix(-11'644'473'600 + 86400 * 365)), "01/01/1602 00:00");
    EXPECT_FALSE(at(std::numeric_limits<std::int64_t>::max()).empty());
    EXPECT_FALSE(at(std::numeric_limits<std::int64_t>::min()).empty());
}

}  // namespace
}  // namespace tf
