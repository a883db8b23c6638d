#pragma once
// The Lucide icon of a file kind and its colour, drawn by the views and the windows that
// list files.
#include <string_view>

#include "ui/icon_names.h"
#include "ui/palette.h"

namespace tf {

// "corner-left-up" for "..", "folder" for a folder, else by the (lower-case) extension.
lucide::IconName file_icon_name(bool is_dir, bool is_parent, std::string_view extension);
// (138, 144, 158), opaque, for every entry and both themes.
ui::Rgba file_icon_colour(bool is_dir, bool is_parent, std::string_view extension);

}  // namespace tf
