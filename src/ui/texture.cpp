#include "ui/texture.h"

#include <GL/gl.h>

#include <cstdint>

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace tf::ui {
namespace {
TextureFactory* g_factory = nullptr;
std::uint64_t g_generation = 0;
}  // namespace

ImTextureID GlTextureFactory::create_rgba(int width, int height, std::span<const std::uint8_t> rgba,
                                          std::string_view) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4)
        return nullptr;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(tex));
}

void GlTextureFactory::destroy(ImTextureID texture) {
    const auto tex = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(texture));
    if (tex != 0) glDeleteTextures(1, &tex);
}

TextureFactory& texture_factory() {
    static GlTextureFactory gl;
    return g_factory != nullptr ? *g_factory : gl;
}

void set_texture_factory(TextureFactory* factory) {
    g_factory = factory;
    ++g_generation;
}

std::uint64_t texture_generation() { return g_generation; }

}  // namespace tf::ui
