#pragma once
// The first step of the UI frame: fits the main window to its monitor (the rule and the
// window host are in app/window_fit.h).

namespace tf {

struct App;

// Runs the fit once, on the first frame in which the monitor size and the window rectangle
// are known, then sets `App.window_fitted`. The margins and the smallest size are points
// at the zoom in effect.
void window_fit_step(App& app);

}  // namespace tf
