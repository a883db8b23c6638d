/*
 * Forwards thumbnail texture calls to whichever factory texture_factory() returns at that moment,
 * so the port holds no textures of its own and follows a factory change by itself.
 */
#include "ui/thumbnail_textures.h"

#include "ui/texture.h"

namespace tf::ui {
namespace {

class FactoryTexturePort final : public TexturePort {
public:
    TextureHandle create_rgba(int width, int height, std::span<const std::uint8_t> rgba,
                              std::string_view name) override {
        return reinterpret_cast<TextureHandle>(texture_factory().create_rgba(width, height, rgba, name));
    }
    void destroy(TextureHandle texture) override {
        // Handle 0 is ignored and does not reach the factory.
        if (texture != 0) texture_factory().destroy(reinterpret_cast<ImTextureID>(texture));
    }
    std::uint64_t generation() const override { return texture_generation(); }
};

}  // namespace

TexturePort& thumbnail_texture_port() {
    static FactoryTexturePort port;
    return port;
}

}  // namespace tf::ui
