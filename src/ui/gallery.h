#pragma once
// Test-only gallery of the shared widgets: when the environment
// variable TARNWICKFILER_TEST_GALLERY is set, the UI step draws it instead of the normal
// interface: the left half in the dark palette, the right half in the light palette,
// each showing every shared widget, the date and size texts and all 88 icons. Used by the
// gallery smoke test (screenshot under Xvfb and the TARNWICK_UI_PROBE lines).
namespace tf::ui {

// True when TARNWICKFILER_TEST_GALLERY is set and not empty.
bool test_gallery_requested();

// Draws the gallery over the whole display (two undecorated windows, placed every frame).
void draw_test_gallery();

}  // namespace tf::ui
