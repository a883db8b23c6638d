// File times over the whole signed 64-bit range as local date texts, on every system: the
// C library's local-time conversion of some systems takes only 1970 to 3000, and a file
// dated 1601 (a time of 0), 1969 or 3015 is still shown. The zone is a fixed offset (five
// hours east, no daylight saving) written in the form both C libraries read from TZ.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

#include "support/env_vars.h"
#include "util/format.h"

namespace tf {
namespace {

class FixedZone {
public:
    FixedZone() {
        test::set_env_var("TZ", "XYZ-5");
        tzset();
    }
    ~FixedZone() { tzset(); }  // after the guard below put TZ back

private:
    test::ScopedEnvVars saved_{{"TZ"}};
};

struct Case {
    const char* what;
    std::int64_t ticks;
    const char* text;
};

TEST(FormatLocalDatetimeRange, EveryFileTimeGivesItsLocalText) {
    FixedZone zone;
    const Case cases[] = {
        {"1601-01-01 00:00 UTC, a time of 0", 0, "01/01/1601 05:00"},
        {"100 ns before 1601", -1, "01/01/1601 04:59"},
        {"1969-07-20 20:17 UTC", 116'302'906'200'000'000, "21/07/1969 01:17"},
        {"1970-01-01 00:00 UTC", 116'444'736'000'000'000, "01/01/1970 05:00"},
        {"2024-03-07 08:05:59 UTC", 133'542'723'590'000'000, "07/03/2024 13:05"},
        {"2999-12-31 23:00 UTC, local 3000", 441'481'500'000'000'000, "01/01/3000 04:00"},
        {"3015-06-01 12:00 UTC", 446'345'424'000'000'000, "01/06/3015 17:00"},
        {"the largest time", std::numeric_limits<std::int64_t>::max(), "14/09/+30828 07:48"},
        {"the smallest time", std::numeric_limits<std::int64_t>::min(), "20/04/-27627 02:11"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_local_datetime_ticks(c.ticks), c.text) << c.what;
    // The two halves of the largest unsigned value are the time -1.
    EXPECT_EQ(format_local_datetime(0xFFFFFFFFu, 0xFFFFFFFFu), "01/01/1601 04:59");
}

}  // namespace
}  // namespace tf
