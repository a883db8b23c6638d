/*
 * Gives the window-fitting code its view of a GLFW window: callbacks that read the monitor size
 * and the window's rectangle, and others that resize or move the window. Positions pass through
 * them relative to the monitor holding the window and to the outer frame, whereas GLFW works with
 * desktop coordinates and the content area. The monitor is looked up again on each call that needs
 * it, so a window dragged to another screen is measured against that one.
 */
#include <GLFW/glfw3.h>

#include "app/window_fit.h"

namespace tf {
namespace {

struct MonitorArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// The monitor whose area holds the window's centre, else the primary one.
std::optional<MonitorArea> window_monitor(GLFWwindow* window) {
    int wx = 0, wy = 0, ww = 0, wh = 0;
    glfwGetWindowPos(window, &wx, &wy);
    glfwGetWindowSize(window, &ww, &wh);
    const int cx = wx + ww / 2, cy = wy + wh / 2;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    GLFWmonitor* chosen = nullptr;
    for (int i = 0; i < count && chosen == nullptr; ++i) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        // Half-open ranges give a shared edge to one monitor: with 1920-wide screens at x 0 and
        // 1920, a centre at x 1920 belongs to the second.
        if (mode != nullptr && cx >= mx && cx < mx + mode->width && cy >= my && cy < my + mode->height)
            chosen = monitors[i];
    }
    if (chosen == nullptr) chosen = glfwGetPrimaryMonitor();
    if (chosen == nullptr) return std::nullopt;
    const GLFWvidmode* mode = glfwGetVideoMode(chosen);
    if (mode == nullptr || mode->width <= 0 || mode->height <= 0) return std::nullopt;
    MonitorArea a;
    glfwGetMonitorPos(chosen, &a.x, &a.y);
    a.width = mode->width;
    a.height = mode->height;
    return a;
}

}  // namespace

// The callbacks keep the raw pointer, so the window must outlive their use.
void install_glfw_window_fit(GLFWwindow* window) {
    WindowFitHost h;
    h.monitor_size = [window]() -> std::optional<FitVec> {
        const auto m = window_monitor(window);
        if (!m) return std::nullopt;
        return FitVec{static_cast<float>(m->width), static_cast<float>(m->height)};
    };
    h.window_rect = [window]() -> std::optional<std::pair<FitVec, FitVec>> {
        const auto m = window_monitor(window);
        if (!m) return std::nullopt;
        int x = 0, y = 0, w = 0, hgt = 0, left = 0, top = 0, right = 0, bottom = 0;
        glfwGetWindowPos(window, &x, &y);
        glfwGetWindowSize(window, &w, &hgt);
        glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
        if (w <= 0 || hgt <= 0) return std::nullopt;
        // Content at x 2000 with a left border of 8, on a monitor starting at 1920, gives 72. The
        // size is the content's, without the frame.
        return std::pair{FitVec{static_cast<float>(x - left - m->x), static_cast<float>(y - top - m->y)},
                         FitVec{static_cast<float>(w), static_cast<float>(hgt)}};
    };
    h.set_inner_size = [window](FitVec s) { glfwSetWindowSize(window, static_cast<int>(s.x), static_cast<int>(s.y)); };
    h.set_outer_position = [window](FitVec p) {
        const auto m = window_monitor(window);
        int left = 0, top = 0, right = 0, bottom = 0;
        glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
        const int mx = m ? m->x : 0, my = m ? m->y : 0;
        // Reverses window_rect: 1920 + 72 + 8 puts the content back at 2000.
        glfwSetWindowPos(window, mx + static_cast<int>(p.x) + left, my + static_cast<int>(p.y) + top);
    };
    set_window_fit_host(std::move(h));
}

}  // namespace tf
