// ffmpeg's progress lines turned into throttled Progress events.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "video/encode_run.h"

namespace tf {
namespace {

// Feeds key=value lines, as ffmpeg reports them, to a ProgressParser and checks which lines give
// an event and what that event holds. The parser remembers speed, fps, bitrate and its last
// throttle point between lines, so the order of the lines in a case is part of the test. A table
// covers the parsing and throttling rules, and a simulated one-minute encode bounds the total
// number of events.
struct Sent {
    float percent;
    double speed;
    double fps;
    std::string bitrate;
};

// Each call builds its own parser, so no state leaks from one case to the next. Lines that yield
// no event leave no entry, and a case lists only what is sent.
std::vector<Sent> feed_all(double duration, const std::vector<std::string>& lines) {
    ProgressParser p(duration);
    std::vector<Sent> sent;
    for (const auto& l : lines)
        if (auto ev = p.feed(l)) sent.push_back({ev->percent, ev->speed, ev->fps, ev->bitrate});
    return sent;
}

TEST(Progress, LinesAndWhatTheySend) {
    struct Case {
        const char* name;
        double duration;
        std::vector<std::string> lines;
        std::vector<Sent> expected;
    };
    // In the throttling case 100 s make one point per second: 200000 us is 0.2 and is held back,
    // 250000 is sent, 490000 is only 0.24 past that and is held back, 500000 is sent.
    const Case cases[] = {
        {"state is carried into each event",
         10,
         {"fps=24.5", "speed=1.5x", "bitrate= 900.1kbits/s", "out_time_us=1000000", "frame=12"},
         {{10.0f, 1.5, 24.5, "900.1kbits/s"}}},
        {"throttled below 0.25 points",
         100,
         {"out_time_us=0", "out_time_us=200000", "out_time_us=250000", "out_time_us=490000", "out_time_us=500000"},
         {{0.0f, 0, 0, ""}, {0.25f, 0, 0, ""}, {0.5f, 0, 0, ""}}},
        {"duration 0: one event at 0, then only the end",
         0,
         {"speed=2x", "out_time_us=1000000", "speed=3x", "fps=9", "out_time_us=2000000", "progress=continue",
          "progress=end"},
         {{0.0f, 2, 0, ""}, {100.0f, 3, 9, ""}}},
        {"N/A keeps the previous values",
         10,
         {"speed=1.25x", "fps=30", "speed=N/A", "fps=N/A", "out_time_us=N/A", "out_time_us=5000000"},
         {{50.0f, 1.25, 30, ""}}},
        {"beyond the duration: 100 on every update",
         1,
         {"out_time_us=2000000", "out_time_us=2000001", "out_time_us=950000"},
         {{100.0f, 0, 0, ""}, {100.0f, 0, 0, ""}, {95.0f, 0, 0, ""}}},
        {"out_time_us refused forms",
         10,
         {"out_time_us=-5", "out_time_us=+", "out_time_us=-", "out_time_us=1e6", "out_time_us=99999999999999999999",
          "out_time_us=+3000000"},
         {{30.0f, 0, 0, ""}}},
        {"split at the first =; keys are not trimmed",
         10,
         {"bitrate=a=b", " fps=5", "fps =6", "no equals sign", "out_time_us=1000000"},
         {{10.0f, 0, 0, "a=b"}}},
        {"several x are removed from the speed", 10, {"speed= 2.5xx ", "out_time_us=1000000"}, {{10.0f, 2.5, 0, ""}}},
        {"progress end does not move the throttle point",
         100,
         {"out_time_us=10000000", "progress=end", "out_time_us=10100000", "out_time_us=10250000"},
         {{10.0f, 0, 0, ""}, {100.0f, 0, 0, ""}, {10.25f, 0, 0, ""}}},
        {"bitrate N/A is kept as text", 10, {"bitrate=N/A", "progress=end"}, {{100.0f, 0, 0, "N/A"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sent = feed_all(c.duration, c.lines);
        // Must stop here on a mismatch, since the loop below indexes both vectors with the same i.
        ASSERT_EQ(sent.size(), c.expected.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_NEAR(sent[i].percent, c.expected[i].percent, 1e-4) << i;
            EXPECT_DOUBLE_EQ(sent[i].speed, c.expected[i].speed) << i;
            EXPECT_DOUBLE_EQ(sent[i].fps, c.expected[i].fps) << i;
            EXPECT_EQ(sent[i].bitrate, c.expected[i].bitrate) << i;
        }
    }
}

TEST(Progress, AboutFourHundredEventsForAWholeEncode) {
    ProgressParser p(60);
    int sent = 0;
    // This makes 3001 reports of 1/30 point each. At 0.267 points per event, 100 points give about
    // 375, plus the few extra at the end.
    for (std::uint64_t us = 0; us <= 60'000'000; us += 20'000)
        if (p.feed("out_time_us=" + std::to_string(us))) ++sent;
    // Every eighth report (0.267 points) passes the 0.25 step, then each one from 99.9.
    EXPECT_GE(sent, 370);
    EXPECT_LE(sent, 420);
}

}  // namespace
}  // namespace tf
