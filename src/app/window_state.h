#pragma once
// What the window host knows about the main window, for the logic step. The window
// counts as hidden only while it is iconified (the window library reports no occlusion).
namespace tf {
bool main_window_hidden();
void set_main_window_hidden(bool hidden);
}  // namespace tf
