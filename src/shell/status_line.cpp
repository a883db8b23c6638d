/*
 * Works out the age of the latest status message and hands out its text only while it is recent
 * enough.
 */
#include "shell/status_line.h"

#include <chrono>

namespace tf {

double status_age_seconds(Instant set_at, Instant at) {
    if (at <= set_at) return 0.0;
    return std::chrono::duration<double>(at - set_at).count();
}

bool status_message_visible(const StatusMessage& message, Instant at) {
    return status_age_seconds(message.at, at) < kStatusShownSeconds;
}

// The view points into the stored message, so use it before that is replaced.
std::optional<std::string_view> visible_status_text(const App& app) {
    if (!app.status_message || !status_message_visible(*app.status_message, now())) return std::nullopt;
    return std::string_view(app.status_message->text);
}

}  // namespace tf
