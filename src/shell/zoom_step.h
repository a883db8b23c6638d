#pragma once
// One zoom step of the program: the setting changed, the style applied and the
// configuration saved.
#include "ui/zoom.h"

namespace tf {

struct App;

// zoom_step: `config.scale` := the next scale, always; when it moved by more than 0.001,
// apply_style (on the current GUI context) with the theme, font size and new scale, and
// save_config. True when it moved (applied and written).
bool zoom_step(App& app, ZoomDirection direction);

}  // namespace tf
