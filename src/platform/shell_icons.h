#pragma once
// The system's icon for a kind of file, as pixels. The name asked about is made up
// ("dossier", "fichier.pdf", "fichier") and need not exist: nothing is opened but the
// system's own icon data.
//
// Windows: the shell's icon of the name with the attributes of a folder or of a normal file
// (its small icon, or its large one), read from the icon's colour bitmap. Linux: the PNG of
// the freedesktop icon themes for the name's MIME type (platform/linux/icon_theme.h says
// how it is found), at 16 pixels (small) or 48 (large), else the nearest size.
#include <optional>
#include <string_view>

#include "platform/rgba_pixels.h"

namespace tf::platform {

// The icon for the made-up `name` of a folder (`is_dir`) or a file. The pixels are the
// icon's own, at the size the system gives; an icon without an alpha channel may come with
// every alpha 0. None when the system has no usable icon for it.
std::optional<RgbaPixels> shell_icon_pixels(std::string_view name, bool is_dir, bool large);

// Reads ahead what the lookups need (Linux: the databases and the theme folders' file
// names for the current environment; nothing on Windows). Meant for a worker at start: a
// lookup made meanwhile waits for it and finds what it read.
void prepare_shell_icons();

}  // namespace tf::platform
