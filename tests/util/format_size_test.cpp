// Duration and size texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "util/format.h"

namespace tf {
namespace {

TEST(FormatDuration, Table) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Seconds are rounded first, halves up, and split into minutes afterwards: 59.5 becomes 60 and
    // so "1 min", never "60 s". A zero rest is left out, any other is padded to two digits after
    // the minutes, and minutes do not turn into hours.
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
    // The sign counts before rounding, which would otherwise give 0; -0.0 in the table above is
    // still zero.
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
    // A whole multiple of the unit has no decimals, anything else has two, so 1025 reads "1.00 kB"
    // and 1024 "1 kB". The unit is chosen before rounding, which is why 1048575 stays in kB.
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
