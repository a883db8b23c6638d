#include "shell/window_fit_step.h"

#include "app/app.h"
#include "app/window_fit.h"
#include "ui/draw.h"

namespace tf {

void window_fit_step(App& app) {
    if (app.window_fitted) return;
    const WindowFitHost& h = window_fit_host();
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
