#pragma once
// The frames a drawn frame still owes the screen when no input follows it. The window host
// draws only when something asks for a frame (input, a worker, a timer), yet the picture
// goes on changing by itself while
// - a window is still settling: hidden for one frame while the toolkit measures it (a new
//   window, a popup or a tooltip as it appears), fitting its size to its content, moved or
//   resized since the frame before, or holding a scroll or a keyboard focus that the next
//   frame applies;
// - a window was opened or closed after its place in the frame was drawn (an alert raised
//   by another window's button): `owe_next_frame`;
// - a delay is under way (a hover that shows a preview after half a second):
//   `owe_frame_after`, for the frame in which it has passed.
// After each frame the host takes what is owed (`take_frames_owed`) and draws the next
// frame at once, or after the delay, without waiting for an event.
#include <chrono>
#include <optional>

namespace tf::ui {

// The next frame differs from this one by something this frame did.
void owe_next_frame();
// A frame `delay` from now differs from this one (the shortest delay asked wins).
void owe_frame_after(std::chrono::steady_clock::duration delay);

struct FramesOwed {
    bool next = false;  // the next frame, at once
    std::optional<std::chrono::steady_clock::duration> after;
    bool operator==(const FramesOwed&) const = default;
};

// Once after each frame (after the toolkit's Render): what this frame asked for and what
// the toolkit's windows still settle; the requests are cleared. Nothing without a context.
FramesOwed take_frames_owed();

}  // namespace tf::ui
