#pragma once
// Test-only: when TARNWICKFILER_TEST_SCREENSHOT names a file, the framebuffer of the
// fifth frame drawn (or the one TARNWICKFILER_TEST_SCREENSHOT_FRAME numbers, from 1) is
// written there as a PNG (through a temporary name, then renamed).
#include <cstdint>

namespace tf {
void maybe_take_test_screenshot(int fb_width, int fb_height);
// Test-only: when TARNWICKFILER_TEST_FRAME_COUNT names a file, the number of frames drawn
// in the whole run is written there at exit.
void write_test_frame_count(std::uint64_t frames);
// Test-only: when TARNWICKFILER_TEST_FIRST_FRAME names a file, it is written (holding the
// number of frames drawn so far) once the first frame is on screen.
void mark_test_first_frame(std::uint64_t frames);
// Test-only: when TARNWICKFILER_TEST_LISTING_GATE names a file, every folder listing waits
// until that file exists before it opens its folder, so a test sees the frames drawn
// while the rows are still to come.
void install_test_listing_gate();
}  // namespace tf
