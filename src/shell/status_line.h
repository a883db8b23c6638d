#pragma once
// The status line: `App.status_message` holds the latest status text with
// the instant it was set (the injectable monotonic clock, util/clock.h); the function-key
// bar shows it while it is less than 3 seconds old. Nothing empties it and
// nothing asks for a frame when it expires: it is just not shown at the next frame drawn.
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "util/clock.h"

namespace tf {

inline constexpr double kStatusShownSeconds = 3.0;

// Declared in app/app.h (defined in app/app.cpp): copies or takes the text, reads now()
// and replaces `status_message` with the pair. One function serves the borrowed
// and owned variants (pass an rvalue to hand the text over).
void set_status_message(App& app, std::string text);

// Seconds (with their fraction) from `set_at` to `at`; 0 when the clock went backwards.
double status_age_seconds(Instant set_at, Instant at);

// The message is shown at `at`: its age is below 3 seconds.
bool status_message_visible(const StatusMessage& message, Instant at);

// The text the function-key bar shows now (reads now()), or nullopt.
std::optional<std::string_view> visible_status_text(const App& app);

}  // namespace tf
