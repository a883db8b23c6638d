/*
 * Converts 8-bit colours to ImGui's float form and picks the palette matching the current style.
 */
#include "ui/palette.h"

#include <imgui.h>

#include "ui/style.h"

namespace tf::ui {

ImVec4 Rgba::vec4() const { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }

ThemePalette current_theme_palette() { return theme_palette(style_is_dark()); }

}  // namespace tf::ui
