/*
 * Turns a file kind into a shell icon texture and remembers the answer. On a cache miss the shell
 * is asked, the pixels are checked, their alpha is adjusted and the texture is created. The
 * outcome stays in the caller's cache until the texture generation changes.
 */
#include "views/file_icons.h"

#include <span>

#include "platform/shell_icons.h"
#include "ui/texture.h"
#include "util/text_case.h"

namespace tf {

std::string shell_icon_key(bool is_dir, std::string_view extension, bool large) {
    const std::string_view suffix = large ? "@large" : "";
    std::string key;
    if (is_dir) {
        key = "folder";
    } else if (!extension.empty()) {
        key = "file.";
        // Lower-casing lets TXT and txt share the entry "file.txt".
        key += to_lower_full(extension);
    } else {
        key = "file";
    }
    key += suffix;
    return key;
}

std::string shell_icon_query_name(bool is_dir, std::string_view extension) {
    if (is_dir) return "dossier";
    if (extension.empty()) return "fichier";
    std::string n = "fichier.";
    n += extension;
    return n;
}

void apply_icon_alpha_rule(std::vector<std::uint8_t>& rgba) {
    // Alpha is the fourth byte of a pixel, hence start 3 and step 4. Alphas 0, 128 stay; 0, 0
    // become 255, 255.
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 0) return;
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
}

namespace {

std::optional<ShellIconTexture> load_shell_icon(const std::string& key, bool is_dir, std::string_view extension,
                                                bool large) {
    std::optional<platform::RgbaPixels> icon =
        platform::shell_icon_pixels(shell_icon_query_name(is_dir, extension), is_dir, large);
    // The sign tests precede the casts, as a negative int would wrap to a huge size_t. A 32 by 32
    // icon must bring 4096 bytes.
    if (!icon || icon->width <= 0 || icon->height <= 0 ||
        icon->rgba.size() != static_cast<std::size_t>(icon->width) * static_cast<std::size_t>(icon->height) * 4)
        return std::nullopt;
    apply_icon_alpha_rule(icon->rgba);
    ImTextureID id =
        ui::texture_factory().create_rgba(icon->width, icon->height, std::span<const std::uint8_t>(icon->rgba), key);
    if (id == nullptr) return std::nullopt;
    return ShellIconTexture{id, icon->width, icon->height};
}

}  // namespace

std::optional<ShellIconTexture> shell_icon_texture(IconCache& cache, bool is_dir, std::string_view extension,
                                                   bool large) {
    // Must run before the lookup, or a texture id of an earlier generation could be returned.
    if (cache.generation != ui::texture_generation()) {
        cache.entries.clear();
        cache.generation = ui::texture_generation();
    }
    std::string key = shell_icon_key(is_dir, extension, large);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
    ++cache.shell_lookups;
    std::optional<ShellIconTexture> tex = load_shell_icon(key, is_dir, extension, large);
    // A failure is stored too, so a kind without an icon is not asked for again in this
    // generation.
    cache.entries.emplace(std::move(key), tex);
    return tex;
}

}  // namespace tf
