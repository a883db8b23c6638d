// The status line: the text and its 3-second display, on the injected clock.
#include <chrono>

#include <gtest/gtest.h>

#include "app/app.h"
#include "shell/status_line.h"
#include "util/clock.h"

namespace tf {
namespace {

using namespace std::chrono_literals;

// A new App holds no message at all, so the getter has to cope with an empty optional as well as
// with an expired text.
TEST(StatusLine, EmptyAtStart) {
    App app;
    EXPECT_FALSE(app.status_message.has_value());
    EXPECT_EQ(visible_status_text(app), std::nullopt);
}

// Expiry is worked out when the text is asked for: at 2999 ms it still shows, at exactly 3000 ms
// it does not, and the message itself stays in App.
TEST(StatusLine, ShownForThreeSeconds) {
    ManualClock clock;
    App app;
    set_status_message(app, "Copied to clipboard");
    // Stops the test here if nothing was stored, since the lines below dereference the optional.
    ASSERT_TRUE(app.status_message);
    EXPECT_EQ(app.status_message->at, clock.get());
    EXPECT_EQ(visible_status_text(app), "Copied to clipboard");
    clock.advance(2999ms);
    EXPECT_EQ(visible_status_text(app), "Copied to clipboard");
    clock.advance(1ms);  // 3 s: gone at the next frame, the text kept
    EXPECT_EQ(visible_status_text(app), std::nullopt);
    EXPECT_EQ(app.status_message->text, "Copied to clipboard");
}

TEST(StatusLine, ASecondTextRestartsTheThreeSeconds) {
    ManualClock clock;
    App app;
    const std::string first = "Session saved.";
    set_status_message(app, first);  // borrowed: copied
    EXPECT_EQ(first, "Session saved.");
    clock.advance(2s);
    std::string second = "Nothing to undo.";
    set_status_message(app, std::move(second));  // owned: taken over
    EXPECT_EQ(app.status_message->text, "Nothing to undo.");
    EXPECT_EQ(app.status_message->at, clock.get());
    // Now 4.5 s after the first text but 2.5 s after the second, so only a restarted count still
    // shows it.
    clock.advance(2500ms);
    EXPECT_EQ(visible_status_text(app), "Nothing to undo.");
    clock.advance(500ms);
    EXPECT_EQ(visible_status_text(app), std::nullopt);
}

// Instants are passed in directly, so no clock is needed. A negative age becomes 0, which keeps a
// message visible even when now is an hour before its stamp.
TEST(StatusLine, AClockThatWentBackwardsCountsAsZero) {
    const Instant t{std::chrono::seconds(100)};
    EXPECT_EQ(status_age_seconds(t, t - 5s), 0.0);
    EXPECT_DOUBLE_EQ(status_age_seconds(t, t + 1500ms), 1.5);
    EXPECT_TRUE(status_message_visible(StatusMessage{"x", t}, t - 1h));
    EXPECT_TRUE(status_message_visible(StatusMessage{"x", t}, t + 2999ms));
    EXPECT_FALSE(status_message_visible(StatusMessage{"x", t}, t + 3s));
}

}  // namespace
}  // namespace tf
