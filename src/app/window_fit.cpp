#include "app/window_fit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/app.h"
#include "ui/draw.h"

namespace tf {
namespace {

WindowFitHost& host() {
    static WindowFitHost h;
    return h;
}

// One axis of the size rule: `m` the monitor, `s` the window, `floor` the smallest size,
// `margin` the 16 points left free (all in the window system's units).
float fitted_axis(float m, float s, float floor, float margin, bool& too_large) {
    if (!(m - margin < s)) return s;
    too_large = true;
    const float v = std::max(m - margin, floor);
    return std::isnan(v) ? m - margin : v;
}

float fitted_corner(float p, float m, float s, float edge) {
    return std::min(std::max(p, edge), std::max(m - s - edge, edge));
}

}  // namespace

WindowFitCommands window_fit(FitVec monitor, FitVec pos, FitVec size, float point) {
    bool too_large = false;
    const float margin = 16.0f * point, edge = 8.0f * point;
    const FitVec s{fitted_axis(monitor.x, size.x, 400.0f * point, margin, too_large),
                   fitted_axis(monitor.y, size.y, 300.0f * point, margin, too_large)};
    const FitVec corner{fitted_corner(pos.x, monitor.x, s.x, edge), fitted_corner(pos.y, monitor.y, s.y, edge)};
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
    // The margins and the smallest size are points: they grow with the zoom, like every
    // other size of the interface.
    const WindowFitCommands c = window_fit(*monitor, rect->first, rect->second, ui::px(1.0f));
    if (c.inner_size && h.set_inner_size) h.set_inner_size(*c.inner_size);
    if (c.outer_position && h.set_outer_position) h.set_outer_position(*c.outer_position);
}

}  // namespace tf
