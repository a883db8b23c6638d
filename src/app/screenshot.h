#pragma once
// Test-only: when TARNWICKFILER_TEST_SCREENSHOT names a file, the framebuffer of the
// fifth frame drawn is written there as a PNG (through a temporary name, then renamed).
namespace tf {
void maybe_take_test_screenshot(int fb_width, int fb_height);
}
