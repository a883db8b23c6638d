#include "ui/palette.h"

#include "ui/style.h"

namespace tf::ui {

ThemePalette current_theme_palette() { return theme_palette(style_is_dark()); }

}  // namespace tf::ui
