#pragma once
// The first-frame fit of the main window to its monitor: a window larger than the monitor
// shrinks to the monitor size minus 16 on the offending axis (never below 400 x 300 through
// this step), and the window is moved to keep 8 points from the monitor's edges.
#include <functional>
#include <optional>

struct GLFWwindow;

namespace tf {

struct FitVec {
    float x = 0, y = 0;
    bool operator==(const FitVec&) const = default;
};

// What the fit asks of the window: an inner size, then an outer position, each optional.
struct WindowFitCommands {
    std::optional<FitVec> inner_size;
    std::optional<FitVec> outer_position;
    bool operator==(const WindowFitCommands&) const = default;
};

// The rule, with positions relative to the monitor's top-left corner: `monitor` the
// monitor's size, `pos` and `size` the window's rectangle, all in the window system's
// units; `point` is how many of those units one point takes (the zoom), which scales the
// margins and the smallest size.
WindowFitCommands window_fit(FitVec monitor, FitVec pos, FitVec size, float point = 1.0f);

// How the fit reads and moves the window (the window host installs it; without one, or
// while either value is unknown, the fit waits for a later frame).
struct WindowFitHost {
    std::function<std::optional<FitVec>()> monitor_size;
    // The window's corner relative to its monitor and its size.
    std::function<std::optional<std::pair<FitVec, FitVec>>()> window_rect;
    std::function<void(FitVec)> set_inner_size;
    std::function<void(FitVec)> set_outer_position;
};
void set_window_fit_host(WindowFitHost host);
const WindowFitHost& window_fit_host();

// The host of the program's window: the monitor holding the window's centre (else the
// primary one) with the size of its video mode; the window's outer corner and inner size.
void install_glfw_window_fit(GLFWwindow* window);

}  // namespace tf
