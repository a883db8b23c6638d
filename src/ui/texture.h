#pragma once
// Textures for the GUI: a small factory interface so that tests can run without OpenGL
// with a fake that records what was created. Every texture is RGBA8 (straight alpha),
// sampled linearly for magnification and minification, edges clamped, no mipmaps.
//
// One sampling state for every small texture: the software renderer builds a shader for
// each combination of its textures' static state (sides a power of two or not, wrap,
// filters), and builds them when a texture is first drawn. So the OpenGL factory gives a
// small image sides that are powers of two: the image at the top left, its last column and
// last row repeated into the rest. With clamped edges and linear filters the image's part
// of such a texture samples to the colours of a texture of the image's own size, at every
// position and scale. The toolkit's font texture gets the same form (adopt_font_texture).
// Draw commands give texture coordinates for the image (0..1 spans the image);
// fit_texture_coordinates maps them onto the padded texture just before the draw data is
// rendered.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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
    ImTextureID create_rgba(int width, int height, std::span<const std::uint8_t> rgba, std::string_view label) override;
    void destroy(ImTextureID texture) override;
};

// The factory in use: the installed one, else a process-wide GlTextureFactory.
TextureFactory& texture_factory();
// Installs `factory` (nullptr = back to OpenGL). Caches holding textures of the previous
// factory (the icon cache) drop them without destroying them: see texture_generation().
void set_texture_factory(TextureFactory* factory);
// Counts the factory changes; a cache keeps the generation its textures belong to.
std::uint64_t texture_generation();

// Sides of images that the OpenGL factory pads: larger ones (previews) keep their size.
inline constexpr int kPaddedTextureMaxSide = 128;

// The smallest power of two at least `n` (n >= 1).
int power_of_two_at_least(int n);

// An image padded to power-of-two sides as the factory uploads it.
struct PaddedImage {
    int width = 0, height = 0;  // of the texture
    std::vector<std::uint8_t> rgba;
};
// `rgba` (width x height, rows top to bottom) at the top left of the smallest texture with
// power-of-two sides, each row's last pixel repeated to its end and the last row repeated
// to the bottom. Nothing when the size is not positive or `rgba` is short.
std::optional<PaddedImage> pad_to_power_of_two(int width, int height, std::span<const std::uint8_t> rgba);

// The part of a texture that its image covers, as texture coordinates: (1, 1) for a
// texture of the image's own size.
using TextureExtent = std::function<std::optional<ImVec2>(ImTextureID)>;
// Multiplies the texture coordinates of every vertex drawn with a texture that `extent`
// knows by that texture's part, each vertex once.
void fit_texture_coordinates(ImDrawData& draw_data, const TextureExtent& extent);
// The same with the textures the OpenGL factory and adopt_font_texture padded.
void fit_texture_coordinates(ImDrawData& draw_data);
// The part of the texture its image covers when it was padded (tests and debugging).
std::optional<ImVec2> padded_texture_extent(ImTextureID texture);

// While the window's GL context is lent to another thread (which builds the renderer's
// shaders with a first draw), the OpenGL factory hands out texture names reserved
// beforehand and keeps the pixels; they are uploaded once the context is back.
// defer_texture_uploads (with the context current) reserves `names` names; `take_back`
// must make the context current on this thread again: the factory calls it, then
// upload_deferred_textures, when it runs out of names or a texture is destroyed.
// upload_deferred_textures (with the context current) uploads what waits and ends it.
void defer_texture_uploads(int names, std::function<void()> take_back);
void upload_deferred_textures();
bool texture_uploads_deferred();

// Gives the font texture the toolkit's OpenGL back end has just made (`atlas->TexID`) the
// factory's form: power-of-two sides, edges clamped. Call it right after the back end
// made it (its first NewFrame, or ImGui_ImplOpenGL3_CreateFontsTexture), and
// forget_font_texture just before the back end deletes it (the atlas may have been
// replaced by then: the texture adopted last is forgotten).
void adopt_font_texture(ImFontAtlas& atlas);
void forget_font_texture();
// Whether a font texture is adopted and not forgotten.
bool font_texture_adopted();

}  // namespace tf::ui
