#include "views/file_icons.h"

#include <stb/stb_image.h>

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
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 0) return;
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
}

namespace {

std::optional<ShellIconTexture> load_shell_icon(const std::string& key, bool is_dir, std::string_view extension,
                                                bool large) {
    const auto file = platform::shell_icon_file(shell_icon_query_name(is_dir, extension), is_dir, large);
    if (!file) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load(file->c_str(), &w, &h, &channels, 4);
    if (pixels == nullptr) return std::nullopt;
    if (w <= 0 || h <= 0) {
        stbi_image_free(pixels);
        return std::nullopt;
    }
    std::vector<std::uint8_t> rgba(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(pixels);
    apply_icon_alpha_rule(rgba);
    ImTextureID id = ui::texture_factory().create_rgba(w, h, std::span<const std::uint8_t>(rgba), key);
    if (id == nullptr) return std::nullopt;
    return ShellIconTexture{id, w, h};
}

}  // namespace

std::optional<ShellIconTexture> shell_icon_texture(IconCache& cache, bool is_dir, std::string_view extension,
                                                   bool large) {
    if (cache.generation != ui::texture_generation()) {
        cache.entries.clear();
        cache.generation = ui::texture_generation();
    }
    std::string key = shell_icon_key(is_dir, extension, large);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
    ++cache.shell_lookups;
    std::optional<ShellIconTexture> tex = load_shell_icon(key, is_dir, extension, large);
    cache.entries.emplace(std::move(key), tex);
    return tex;
}

}  // namespace tf
