#pragma once
// The thumbnail cache's texture port over the UI texture factory: handles are the
// factory's texture ids, the generation is the factory's.
#include "thumbnails/texture_port.h"

namespace tf::ui {

// The one port of the process, for the window host to install in App.thumbnails.
TexturePort& thumbnail_texture_port();

}  // namespace tf::ui
