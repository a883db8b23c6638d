#pragma once
// Screenshots of UI drawn through OpenGL for tests that run under a private X server:
// a GL 3.3 window, frames drawn in a fresh ImGui context with the program's style, the
// last frame read back (rows top to bottom) and kept as a PNG artefact under
// build/tests/.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/config.h"
#include "ui/ui_probe.h"

struct GLFWwindow;

namespace tf::test {

struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // rows top to bottom

    std::array<int, 3> at(float x, float y) const;
    // Pixels of the item's rectangle that differ clearly from `bg`.
    int ink(const ui::ProbeItem& item, std::array<int, 3> bg) const;
    // The same against the colour just inside the rectangle's top-left corner.
    int ink(const ui::ProbeItem& item) const;
};

// A window with a current OpenGL 3.3 core context on `display` (DISPLAY is set to it).
// glfwTerminate runs when it goes.
class GlWindow {
public:
    GlWindow(const std::string& display, int width, int height);
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;
    GLFWwindow* get() const { return window_; }

private:
    GLFWwindow* window_ = nullptr;
};

struct ScreenshotOptions {
    Theme theme = Theme::Dark;
    int frames = 6;
    const char* artefact = "";  // file name under build/tests/
    // Clears the large flat quads instead of drawing them, as the window host does; the
    // count of clears of each frame goes to after_flat_fills.
    bool flat_fills = true;
    std::function<void(int)> after_flat_fills;
    // Runs after the last frame, before the ImGui context goes (to drop textures).
    std::function<void()> before_shutdown;
};

// Draws the frames with `body` between NewFrame and Render and returns the last one. The
// ImGui context current before the call is current again after it.
Screenshot render_screenshot(const GlWindow& window, const std::function<void()>& body,
                             const ScreenshotOptions& options);

}  // namespace tf::test
