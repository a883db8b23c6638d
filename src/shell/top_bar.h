#pragma once
// The top bar: the application icon and the compare button at the left; at the right, from
// the right edge inwards, help, theme, language, sidebar, the three view modes, hidden
// files, verification after copy and the command box. Every click acts at once, while the
// bar is drawn, so what is drawn after it in the same frame reads the new value.
#include "ui/palette.h"

namespace tf {

struct App;

// The body of the top panel (the panel itself is cut by the UI step).
void top_bar(const ui::ThemePalette& palette, App& app);

}  // namespace tf
