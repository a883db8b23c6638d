#include "shell/zoom_step.h"

#include <cmath>

#include "app/app.h"
#include "app/config_write.h"
#include "ui/style.h"

namespace tf {

bool zoom_step(App& app, ZoomDirection direction) {
    const float old_scale = app.config.scale;
    const float new_scale = zoom_next_scale(old_scale, direction);
    app.config.scale = new_scale;
    // A NaN scale (hand-edited) compares false: treat it as moved.
    if (!(std::fabs(old_scale - new_scale) <= 0.001f)) {
        apply_style(app.config.theme, app.config.font_size, new_scale);
        save_config_unreported(app.config, app.config_save);
        return true;
    }
    return false;
}

}  // namespace tf
