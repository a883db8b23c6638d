#pragma once
// The pane toolbar: icon buttons that make their pane the active one and run
// their command at once, while the toolbar is drawn.
#include <string_view>

#include "pane/types.h"
#include "ui/palette.h"

namespace tf {

struct App;

// How the toolbar fits a row `width` wide (ImGui units): all twelve buttons when the full
// toolbar fits; else the ten of the narrow one and, at its end, the "ellipsis" button whose
// menu holds the buttons left out (New file, Compress to ZIP). Below the narrow toolbar's
// width the buttons' side padding shrinks, down to 24-point buttons; the buttons that
// still do not fit go into that menu too, so every command stays reachable.
struct ToolbarFit {
    bool wide = true;
    float padding_x = -1.0f;  // units; < 0: the style's button padding
};
ToolbarFit toolbar_fit(float width);
// The width of the full (`wide`) or narrow toolbar (its menu button included) with that
// side padding (ImGui units).
float toolbar_width(bool wide, float padding_x = -1.0f);

// `other_pane_name`: "right"/"droit" for the left pane, "left"/"gauche" for the right one.
void pane_toolbar(App& app, PaneSide side, const ui::ThemePalette& palette, bool can_go_back, bool can_go_forward,
                  bool show_hidden, ToolbarFit fit, std::string_view other_pane_name);

// The other pane's name in the current language.
std::string_view other_pane_name(PaneSide side);

}  // namespace tf
