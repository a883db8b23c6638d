#pragma once
// The window and its event loop: opens the one window, creates the GUI context, calls
// the creation step once, then the logic and UI steps each frame, and the exit hook.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "util/error.h"

namespace tf {

struct App;

// Decoded RGBA pixels, rows top to bottom.
struct WindowIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

struct WindowOptions {
    std::string title = "TarnwickFiler";
    std::string app_id = "TarnwickFiler";
    float width = 1440.0f;
    float height = 880.0f;
    int min_width = 760;
    int min_height = 480;
    // The window's icon, asked for once the window is made (it may still be decoding on a
    // worker until then); absent or empty pixels: no icon.
    std::function<WindowIcon()> icon;
    // The configured text size and zoom: the font atlas is built for them while the
    // window is made.
    float font_size = 15.0f;
    float scale = 1.0f;
    // Called once the window system is connected, before the window is made: the place to
    // start workers whose results the first frame needs. No thread of the program runs
    // before it: the window system's start reads its compose table one character at a
    // time, and the C library takes a lock around each read once a second thread exists.
    std::function<void()> on_window_system;
};

// The size handed to the window: at least the minimum, at most the screen.
void clamp_window_size(float& width, float& height, int min_w, int min_h, int screen_w, int screen_h);

// Runs until the window closes (or SIGTERM/SIGINT). Error: the toolkit's description of
// the failure (no display, no OpenGL 3.3 context, ...).
Result<void> run_gui(const WindowOptions& options, const std::function<std::unique_ptr<App>()>& create);

}  // namespace tf
