// Date, time, duration and size texts.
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

TEST(FormatDuration, Table) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0 s"},
        {-0.0, "0 s"},
        {0.4, "0 s"},
        {0.5, "1 s"},
        {59.0, "59 s"},
        {59.4, "59 s"},
        {59.5, "1 min"},
        {60.0, "1 min"},
        {65.0, "1 min 05 s"},
        {120.0, "2 min"},
        {3700.0, "61 min 40 s"},
        {3720.0, "62 min"},
        {3725.0, "62 min 05 s"},
        {7200.0, "120 min"},
        {89.5, "1 min 30 s"},
        {2.5, "3 s"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_duration(c.seconds), c.text) << c.seconds;
}

TEST(FormatDuration, NotFiniteOrNegativeIsAQuestionMark) {
    EXPECT_EQ(format_duration(-1.0), "?");
    EXPECT_EQ(format_duration(-0.25), "?");
    EXPECT_EQ(format_duration(std::numeric_limits<double>::quiet_NaN()), "?");
    EXPECT_EQ(format_duration(std::numeric_limits<double>::infinity()), "?");
    EXPECT_EQ(format_duration(-std::numeric_limits<double>::infinity()), "?");
    // Beyond the unsigned 64-bit range: saturates.
    EXPECT_EQ(format_duration(1e30), "307445734561825860 min 15 s");
}

TEST(FormatByteSize, Table) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1 kB"},
        {1025, "1.00 kB"},
        {1536, "1.50 kB"},
        {2048, "2 kB"},
        {1048576, "1 MB"},
        {1572864, "1.50 MB"},
        {5368709120ULL, "5 GB"},
        {1099511627776ULL, "1 TB"},
        {1125899906842624ULL, "1 PB"},
        {1152921504606846976ULL, "1 EB"},
        {18446744073709551615ULL, "16 EB"},  // the double rounds up to 2^64
        {1048575, "1024.00 kB"},             // just under 1 MB: two decimals of 1023.999
        {1152, "1.12 kB"},                   // 1.125: an exact tie rounds to even
        {1234567, "1.18 MB"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_byte_size(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace tf
