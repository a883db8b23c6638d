#pragma once
// How the thumbnail cache makes and frees GPU textures without knowing the GUI toolkit:
// the user interface implements this port and the window host installs it in the cache.
// Handles are integers; 0 is no texture. Called on the GUI thread only.
#include <cstdint>
#include <span>
#include <string_view>

namespace tf {

using TextureHandle = std::uintptr_t;

class TexturePort {
public:
    virtual ~TexturePort() = default;
    // A texture of `width` x `height` RGBA pixels (rows top to bottom, straight alpha),
    // sampled linearly, edges clamped, no mipmaps; 0 when it cannot be made.
    virtual TextureHandle create_rgba(int width, int height, std::span<const std::uint8_t> rgba,
                                      std::string_view name) = 0;
    virtual void destroy(TextureHandle texture) = 0;
    // Changes whenever the textures made so far stop being valid (a new renderer): a
    // holder then forgets them without destroying them.
    virtual std::uint64_t generation() const = 0;
};

}  // namespace tf
