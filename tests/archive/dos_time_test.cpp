// DOS date and time fields in both directions, always as UTC.
#include "archive/dos_time.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

// Packs without any range check: 2024-05-06 gives (44 << 9) | (5 << 5) | 6 = 22694, and 13:45:58
// gives (13 << 11) | (45 << 5) | 29 = 28093. Month 13, hour 24 and minute 60 still fit their own
// bits, so the tests can build invalid fields without disturbing the neighbouring ones.
DosDateTime fields(int y, int mo, int d, int h, int mi, int s) {
    return DosDateTime{static_cast<std::uint16_t>(((y - 1980) << 9) | (mo << 5) | d),
                       static_cast<std::uint16_t>((h << 11) | (mi << 5) | (s / 2))};
}

TEST(DosTime, ValidFieldsReadAsUtc) {
    struct Case {
        DosDateTime dos;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {fields(2024, 5, 6, 13, 45, 58), 1715003158},
        {fields(1980, 1, 1, 0, 0, 0), 315532800},
        {fields(2000, 2, 29, 12, 0, 0), 951825600},
        {fields(2107, 12, 31, 23, 59, 58), 4354819198},
    };
    for (const Case& c : cases) {
        const auto got = dos_to_unix_seconds(c.dos);
        // Stops here when there is no value, since the next line dereferences it.
        ASSERT_TRUE(got) << c.seconds;
        EXPECT_EQ(*got, c.seconds);
        // The way back is exact because the seconds in these cases are even.
        EXPECT_EQ(dos_from_unix_seconds(c.seconds), c.dos) << c.seconds;
    }
}

TEST(DosTime, FieldsOutOfRangeGiveNoTime) {
    const DosDateTime bad[] = {
        DosDateTime{0, 0},              // month 0, day 0: what many tools write for "no time"
        fields(2023, 2, 29, 0, 0, 0),   // no 29 February in 2023
        fields(2024, 4, 31, 0, 0, 0),   // no 31 April
        fields(2024, 13, 1, 0, 0, 0),   // month 13
        fields(2024, 1, 1, 24, 0, 0),   // hour 24
        fields(2024, 1, 1, 23, 60, 0),  // minute 60
        DosDateTime{fields(2024, 1, 1, 0, 0, 0).date, static_cast<std::uint16_t>(30)},  // 60 seconds
    };
    for (const DosDateTime& d : bad) EXPECT_FALSE(dos_to_unix_seconds(d)) << d.date << " " << d.time;
}

TEST(DosTime, WritingRoundsOddSecondsDownAndClampsTheRange) {
    // 13:45:59 is stored as 59 / 2 = 29 and so reads back as 58.
    EXPECT_EQ(dos_from_unix_seconds(1715003159), fields(2024, 5, 6, 13, 45, 58));
    EXPECT_EQ(dos_from_unix_seconds(0), fields(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(dos_from_unix_seconds(-5), fields(1980, 1, 1, 0, 0, 0));
    // 400 days past the last second of 2107, the largest year that seven bits counted from 1980
    // can hold (1980 + 127).
    EXPECT_EQ(dos_from_unix_seconds(4354819199 + 86400 * 400LL), fields(2107, 12, 31, 23, 59, 58));
}

}  // namespace
}  // namespace tf
