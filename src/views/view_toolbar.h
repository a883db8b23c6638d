#pragma once
// The pane toolbar: icon buttons that make their pane the active one and run
// their command at once, while the toolbar is drawn.
#include <string_view>

#include "ui/palette.h"
#include "pane/types.h"

namespace tf {

struct App;

// `other_pane_name`: "right"/"droit" for the left pane, "left"/"gauche" for the right one.
void pane_toolbar(App& app, PaneSide side, const ui::ThemePalette& palette, bool can_go_back, bool can_go_forward,
                  bool show_hidden, bool wide, std::string_view other_pane_name);

// The other pane's name in the current language.
std::string_view other_pane_name(PaneSide side);

}  // namespace tf
