#pragma once
// Asking the GUI for a new frame, now or after a delay, from any thread. The window
// host installs the real wake-up; without one (tests) requests are only counted.
#include <chrono>
#include <cstdint>

namespace tf {

void request_repaint();
void request_repaint_after(std::chrono::steady_clock::duration delay);

// The repaint while jobs run: the window host installs the rule (a slower pace while the
// window is minimised or hidden); without one, a frame at once.
void request_job_repaint();
void set_job_repaint_handler(void (*handler)());

// Job messages and frames. While the logic step asks for a frame every frame, job
// workers need not wake the GUI; while it does not (every job waits for an answer or is
// paused), a message must wake it, or it would wait unread until the next input. The
// logic step sets the flag (true before it drains the job channels, then whether it asks
// for no frames of its own); the job reporter calls `job_message_sent` after each send
// (any thread), which asks for a frame at once while the flag is set.
void set_job_messages_wake_gui(bool wake);
void job_message_sent();

// For the window host: the earliest requested frame time, or time_point::max() when
// none is pending.
std::chrono::steady_clock::time_point repaint_deadline();
// Clears the pending request when it is due at `now`; true when one was due.
bool consume_due_repaint(std::chrono::steady_clock::time_point now);
// Installs the function that wakes the GUI thread's event wait (thread safe).
void set_repaint_waker(void (*waker)());
// Number of requests since start, for tests.
std::uint64_t repaint_request_count();

}  // namespace tf
