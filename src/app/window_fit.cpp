#include "app/window_fit.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

const WindowFitHost& window_fit_host() { return host(); }

}  // namespace tf
