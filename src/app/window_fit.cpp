#include "app/window_fit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/app.h"

namespace tf {
namespace {

WindowFitHost& host() {
    static WindowFitHost h;
    return h;
}

// One axis of the size rule: `m` the monitor, `s` the window, `floor` the smallest size.
float fitted_axis(float m, float s, float floor, bool& too_large) {
    if (!(m - 16.0f < s)) return s;
    too_large = true;
    const float v = std::max(m - 16.0f, floor);
    return std::isnan(v) ? m - 16.0f : v;
}

float fitted_corner(float p, float m, float s) { return std::min(std::max(p, 8.0f), std::max(m - s - 8.0f, 8.0f)); }

}  // namespace

WindowFitCommands window_fit(FitVec monitor, FitVec pos, FitVec size) {
    bool too_large = false;
    const FitVec s{fitted_axis(monitor.x, size.x, 400.0f, too_large), fitted_axis(monitor.y, size.y, 300.0f, too_large)};
    const FitVec corner{fitted_corner(pos.x, monitor.x, s.x), fitted_corner(pos.y, monitor.y, s.y)};
    WindowFitCommands c;
    if (too_large) {
        c.inner_size = s;
        c.outer_position = corner;
    } else if (!(corner == pos)) {
        c.outer_position = corner;
    }
    return c;
}

void set_window_fit_host(WindowFitHost h) { host() = std::move(h); }

void window_fit_step(App& app) {
    if (app.window_fitted) return;
    const WindowFitHost& h = host();
    if (!h.monitor_size || !h.window_rect) return;
    const auto monitor = h.monitor_size();
    const auto rect = h.window_rect();
    if (!monitor || !rect) return;
    app.window_fitted = true;
    const WindowFitCommands c = window_fit(*monitor, rect->first, rect->second);
    if (c.inner_size && h.set_inner_size) h.set_inner_size(*c.inner_size);
    if (c.outer_position && h.set_outer_position) h.set_outer_position(*c.outer_position);
}

}  // namespace tf
