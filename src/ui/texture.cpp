/*
 * Makes OpenGL textures from RGBA pixels and corrects the draw data for those that had to be
 * enlarged. An image with a side that is not a power of two may be padded, and the part it really
 * covers is kept in a map by texture id; fit_texture_coordinates then scales the vertices that use
 * it, so it must run once on each frame's draw data before rendering. While the GL context is on
 * another thread, creation hands out names generated beforehand and queues the pixels, until
 * upload_deferred_textures sends them with the context current again. The map, the queue and the
 * factory pointer are plain shared state without locks.
 */
#include "ui/texture.h"

// The window library includes the system's OpenGL header the way each system needs it
// (windows.h first on Windows), with the names of later versions than 1.1.
#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace tf::ui {
namespace {
// Not owned: the factory must outlive its use here. Null selects the built-in OpenGL factory.
TextureFactory* g_factory = nullptr;
std::uint64_t g_generation = 0;

// Textures whose image covers only a part of them: that part as texture coordinates.
std::unordered_map<ImTextureID, ImVec2>& padded() {
    static std::unordered_map<ImTextureID, ImVec2> m;
    return m;
}

// A power of two has a single bit set, so n & (n - 1) clears it to zero: 8 & 7 is 0, but 6 & 5 is
// 4.
bool power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Uploads kept while the GL context is on another thread.
struct Deferred {
    bool on = false;
    // Generated while the context was still here, so that a texture id can be returned without any
    // GL call.
    std::vector<GLuint> free_names;
    struct Upload {
        GLuint name = 0;
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgba;
    };
    // Each entry owns its pixels, because the caller's span need not live until the upload.
    std::vector<Upload> uploads;
    std::function<void()> take_back;
};
Deferred& deferred() {
    static Deferred d;
    return d;
}

// Ends the deferral before a call that needs the context.
void take_back_context() {
    Deferred& d = deferred();
    if (!d.on) return;
    // Moved to a local first: upload_deferred_textures clears d.take_back, which would otherwise
    // destroy the function if it were reached from inside the call.
    std::function<void()> take_back = std::move(d.take_back);
    d.take_back = nullptr;
    if (take_back) take_back();
    upload_deferred_textures();
}

// The fraction of each side the image fills: 5x3 pixels in an 8x4 texture give (0.625, 0.75).
ImVec2 extent_of(int width, int height, int tex_width, int tex_height) {
    return ImVec2(static_cast<float>(width) / static_cast<float>(tex_width),
                  static_cast<float>(height) / static_cast<float>(tex_height));
}

// Uploads into the bound texture: linear filters, clamped edges, one level.
void upload(int width, int height, const std::uint8_t* rgba) {
    // The default minifying filter expects mipmaps; with the one level uploaded here the texture
    // would be incomplete without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The rows are tightly packed. A row length left set by other code would make GL read them
    // skewed.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}
}  // namespace

int power_of_two_at_least(int n) {
    // Gives 1 for n of 1 or less, and 8 for 5. The loop stops at 1 << 30 because one more shift
    // would overflow int.
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

std::optional<PaddedImage> pad_to_power_of_two(int width, int height, std::span<const std::uint8_t> rgba) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) return std::nullopt;
    PaddedImage out;
    out.width = power_of_two_at_least(width);
    out.height = power_of_two_at_least(height);
    const std::size_t row = static_cast<std::size_t>(out.width) * 4;
    const std::size_t image_row = static_cast<std::size_t>(width) * 4;
    out.rgba.resize(row * static_cast<std::size_t>(out.height));
    // Repeats the last column and row into the padding, so that linear filtering at the image's
    // edge blends with its own colour. For 5x3 in 8x4, columns 5 to 7 copy bytes 16 to 19 of their
    // row, and row 3 copies row 2.
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* src = rgba.data() + image_row * static_cast<std::size_t>(std::min(y, height - 1));
        std::uint8_t* dst = out.rgba.data() + row * static_cast<std::size_t>(y);
        std::memcpy(dst, src, image_row);
        for (int x = width; x < out.width; ++x)
            std::memcpy(dst + static_cast<std::size_t>(x) * 4, src + image_row - 4, 4);
    }
    return out;
}

void fit_texture_coordinates(ImDrawData& draw_data, const TextureExtent& extent) {
    // One flag per vertex of the current list. A quad's two triangles share vertices, and scaling
    // a shared one twice would shrink its coordinates again.
    std::vector<std::uint8_t> fitted;
    for (int l = 0; l < draw_data.CmdListsCount; ++l) {
        ImDrawList& list = *draw_data.CmdLists[l];
        fitted.clear();
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr) continue;
            const std::optional<ImVec2> part = extent(cmd.GetTexID());
            if (!part) continue;
            if (fitted.empty()) fitted.assign(static_cast<std::size_t>(list.VtxBuffer.Size), 0);
            for (unsigned int i = cmd.IdxOffset;
                 i < cmd.IdxOffset + cmd.ElemCount && i < static_cast<unsigned>(list.IdxBuffer.Size); ++i) {
                // Indices are relative to the command's vertex offset, so it is added to get the
                // position in the list's buffer.
                const std::size_t v = cmd.VtxOffset + list.IdxBuffer[static_cast<int>(i)];
                if (v >= fitted.size() || fitted[v] != 0) continue;
                fitted[v] = 1;
                ImVec2& uv = list.VtxBuffer[static_cast<int>(v)].uv;
                uv.x *= part->x;
                uv.y *= part->y;
            }
        }
    }
}

void fit_texture_coordinates(ImDrawData& draw_data) {
    if (padded().empty()) return;
    fit_texture_coordinates(draw_data, padded_texture_extent);
}

std::optional<ImVec2> padded_texture_extent(ImTextureID texture) {
    const auto it = padded().find(texture);
    if (it == padded().end()) return std::nullopt;
    return it->second;
}

ImTextureID GlTextureFactory::create_rgba(int width, int height, std::span<const std::uint8_t> rgba, std::string_view) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) return nullptr;
    // With no name left the deferral ends here, so the code below uploads directly; while it is
    // still on, free_names is therefore not empty.
    if (deferred().on && deferred().free_names.empty()) take_back_context();
    std::optional<PaddedImage> pad;
    // Larger images are uploaded at their own size and get no entry in the map.
    if (width <= kPaddedTextureMaxSide && height <= kPaddedTextureMaxSide &&
        (!power_of_two(width) || !power_of_two(height)))
        pad = pad_to_power_of_two(width, height, rgba);
    GLuint tex = 0;
    if (Deferred& d = deferred(); d.on) {
        tex = d.free_names.back();
        d.free_names.pop_back();
        Deferred::Upload& up = d.uploads.emplace_back();
        up.name = tex;
        up.width = pad ? pad->width : width;
        up.height = pad ? pad->height : height;
        if (pad) up.rgba = std::move(pad->rgba);
        else up.rgba.assign(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(width) * height * 4);
    } else {
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        if (pad) upload(pad->width, pad->height, pad->rgba.data());
        else upload(width, height, rgba.data());
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    }
    const auto id = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(tex));
    // A name the driver hands out again after a deletion drops the old entry.
    if (pad) padded()[id] = extent_of(width, height, pad->width, pad->height);
    else padded().erase(id);
    return id;
}

void GlTextureFactory::destroy(ImTextureID texture) {
    // Deleting needs the context, and queued uploads go out first, so none can later be sent to a
    // deleted name.
    take_back_context();
    const auto tex = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(texture));
    padded().erase(texture);
    if (tex != 0) glDeleteTextures(1, &tex);
}

// Call with the context still current, since the names are generated here. A call during a running
// deferral changes nothing, and its take_back is dropped.
void defer_texture_uploads(int names, std::function<void()> take_back) {
    Deferred& d = deferred();
    if (d.on || names <= 0) return;
    d.free_names.assign(static_cast<std::size_t>(names), 0);
    glGenTextures(names, d.free_names.data());
    d.uploads.clear();
    d.take_back = std::move(take_back);
    d.on = true;
}

void upload_deferred_textures() {
    Deferred& d = deferred();
    if (!d.on) return;
    // Cleared before the uploads, so the queue is handled once even if both take_back and its
    // caller get here.
    d.on = false;
    d.take_back = nullptr;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    for (const Deferred::Upload& up : d.uploads) {
        glBindTexture(GL_TEXTURE_2D, up.name);
        upload(up.width, up.height, up.rgba.data());
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    // Names that were never handed out go back to the driver.
    if (!d.free_names.empty()) glDeleteTextures(static_cast<GLsizei>(d.free_names.size()), d.free_names.data());
    d.free_names.clear();
    d.uploads.clear();
}

bool texture_uploads_deferred() { return deferred().on; }

namespace {
ImTextureID g_font_texture = nullptr;  // adopted last
}  // namespace

// Re-uploads the atlas, padded if needed, into the texture the atlas already names, so its id
// stays valid. It calls GL directly and needs the context current.
void adopt_font_texture(ImFontAtlas& atlas) {
    const ImTextureID id = atlas.TexID;
    const auto tex = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(id));
    if (tex == 0) return;
    forget_font_texture();
    g_font_texture = id;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, tex);
    std::optional<PaddedImage> pad;
    if (pixels != nullptr && (!power_of_two(width) || !power_of_two(height)))
        pad = pad_to_power_of_two(width, height,
                                  std::span<const std::uint8_t>(pixels, static_cast<std::size_t>(width) * height * 4));
    if (pad) {
        upload(pad->width, pad->height, pad->rgba.data());
        padded()[id] = extent_of(width, height, pad->width, pad->height);
    } else {
        // No padding needed: the pixels already in the texture stay, and only the edge mode
        // changes.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        padded().erase(id);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

// Drops only the records kept here; the GL texture itself is not deleted.
void forget_font_texture() {
    if (g_font_texture != nullptr) padded().erase(g_font_texture);
    g_font_texture = nullptr;
}

bool font_texture_adopted() { return g_font_texture != nullptr; }

TextureFactory& texture_factory() {
    static GlTextureFactory gl;
    return g_factory != nullptr ? *g_factory : gl;
}

void set_texture_factory(TextureFactory* factory) {
    g_factory = factory;
    // Lets holders of texture ids notice that the factory was set anew since they created them.
    ++g_generation;
}

std::uint64_t texture_generation() { return g_generation; }

}  // namespace tf::ui
