/*
 * Applies the configured theme and text size before installing the UI probe; clears cached icons
 * at the end.
 */
#include "gui/toolkit_start.h"

#include "app/app.h"
#include "ui/icons.h"
#include "ui/style.h"
#include "ui/ui_probe.h"

namespace tf {

void toolkit_start(const App& app) {
    apply_style(app.config.theme, app.config.font_size, app.config.scale);
    ui::probe_install();
}

void toolkit_end() { ui::icon_cache_clear(true); }

}  // namespace tf
