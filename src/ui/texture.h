#pragma once
// Textures for the GUI: a small factory interface so that tests can run without OpenGL
// with a fake that records what was created. Every texture is RGBA8 (straight alpha),
// sampled linearly for magnification and minification, edges clamped, no mipmaps.
#include <cstdint>
#include <span>
#include <string_view>

#include <imgui.h>

namespace tf::ui {

class TextureFactory {
public:
    virtual ~TextureFactory() = default;
    // `rgba` holds width * height * 4 bytes, rows top to bottom. `label` names the texture
    // for tests and debugging (for icons: the URI and the pixel size).
    virtual ImTextureID create_rgba(int width, int height, std::span<const std::uint8_t> rgba,
                                    std::string_view label) = 0;
    virtual void destroy(ImTextureID texture) = 0;
};

// The OpenGL 3.3 factory used by the program (needs the window's context to be current).
class GlTextureFactory final : public TextureFactory {
public:
    ImTextureID create_rgba(int width, int height, std::span<const std::uint8_t> rgba,
                            std::string_view label) override;
    void destroy(ImTextureID texture) override;
};

// The factory in use: the installed one, else a process-wide GlTextureFactory.
TextureFactory& texture_factory();
// Installs `factory` (nullptr = back to OpenGL). Caches holding textures of the previous
// factory (the icon cache) drop them without destroying them: see texture_generation().
void set_texture_factory(TextureFactory* factory);
// Counts the factory changes; a cache keeps the generation its textures belong to.
std::uint64_t texture_generation();

}  // namespace tf::ui
