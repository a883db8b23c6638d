#pragma once
// File icons and shell icon textures (the Lucide icon of a kind is ui/file_icon.h's).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pane/view_state.h"
#include "ui/file_icon.h"

namespace tf {

// The cache key: "folder", "file.<ext lower-cased>" or "file", followed by "@large" for
// the large icon.
std::string shell_icon_key(bool is_dir, std::string_view extension, bool large);
// The made-up name the shell is asked about: "dossier", "fichier.<ext unchanged>", "fichier".
std::string shell_icon_query_name(bool is_dir, std::string_view extension);

// The texture of the shell icon for the kind, from the cache or asked once.
// None when the shell has no usable icon (the caller draws the Lucide icon instead).
// GUI thread only; uploads through ui::texture_factory().
std::optional<ShellIconTexture> shell_icon_texture(IconCache& cache, bool is_dir, std::string_view extension,
                                                   bool large);

// The alpha rule of a shell icon, on straight RGBA pixels: when not a single pixel has
// a non-zero alpha, every alpha becomes 255.
void apply_icon_alpha_rule(std::vector<std::uint8_t>& rgba);

}  // namespace tf
