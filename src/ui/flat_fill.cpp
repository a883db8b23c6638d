#include "ui/flat_fill.h"

// The window library includes the system's OpenGL header the way each system needs it
// (windows.h first on Windows), with the names of later versions than 1.1.
#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tf::ui {
namespace {

// A rectangle of pixels, columns [x0, x1) and rows [y0, y1), rows counted from the top.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    Box operator&(const Box& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// Far enough outside any framebuffer; coordinates are clamped here before becoming ints.
constexpr double kFar = 1 << 24;
int clamp_to_int(double v) { return static_cast<int>(std::clamp(v, -kFar, kFar)); }

// Where the draw data's coordinates land in the framebuffer: the back end's projection
// maps DisplayPos .. DisplayPos + DisplaySize onto a viewport of fb_w x fb_h pixels.
struct Frame {
    int fb_w = 0, fb_h = 0;
    double left = 0, top = 0, scale_x = 1, scale_y = 1;
    ImVec2 clip_off, clip_scale;

    double x(float v) const { return (static_cast<double>(v) - left) * scale_x; }
    double y(float v) const { return (static_cast<double>(v) - top) * scale_y; }

    // The pixels the back end's scissor keeps for a command (its own float arithmetic
    // and truncations), rows from the top; empty when the back end skips the command.
    Box scissor(const ImVec4& clip) const {
        const ImVec2 clip_min((clip.x - clip_off.x) * clip_scale.x, (clip.y - clip_off.y) * clip_scale.y);
        const ImVec2 clip_max((clip.z - clip_off.x) * clip_scale.x, (clip.w - clip_off.y) * clip_scale.y);
        if (!(clip_max.x > clip_min.x) || !(clip_max.y > clip_min.y)) return {};
        const int sx = static_cast<int>(clip_min.x);
        const int sy = static_cast<int>(static_cast<float>(fb_h) - clip_max.y);
        const int sw = static_cast<int>(clip_max.x - clip_min.x);
        const int sh = static_cast<int>(clip_max.y - clip_min.y);
        const Box box{sx, fb_h - (sy + sh), sx + sw, fb_h - sy};
        return box & Box{0, 0, fb_w, fb_h};
    }
};

// The first pixel whose centre lies past an edge at `e` (the centres e < c + 0.5 are
// covered on its right side); `ambiguous` when a centre sits on the edge (within 1/16 px,
// which covers any implementation's sub-pixel snapping).
int first_centre_after(double e, bool& ambiguous, int& on_edge) {
    const double c = e - 0.5;
    const double nearest = std::round(c);
    ambiguous = std::abs(c - nearest) < 1.0 / 16.0;
    on_edge = clamp_to_int(nearest);
    return clamp_to_int(std::ceil(c));
}

// Pixels a triangle may cover: those whose centres lie in its bounding box, widened by
// 1/16 px for the implementation's sub-pixel snapping.
Box bounds(const Frame& f, const ImDrawVert* const* v, int count) {
    double x0 = f.x(v[0]->pos.x), x1 = x0, y0 = f.y(v[0]->pos.y), y1 = y0;
    for (int k = 1; k < count; ++k) {
        const double x = f.x(v[k]->pos.x), y = f.y(v[k]->pos.y);
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return {0, 0, f.fb_w, f.fb_h};
    constexpr double margin = 0.5 + 1.0 / 16.0;
    return {clamp_to_int(std::ceil(x0 - margin)), clamp_to_int(std::ceil(y0 - margin)),
            clamp_to_int(std::floor(x1 - 0.5 + 1.0 / 16.0)) + 1, clamp_to_int(std::floor(y1 - 0.5 + 1.0 / 16.0)) + 1};
}

// The pixels, within `scissor`, that the two triangles v[0..2] and v[3..5] cover when
// they split one axis-aligned rectangle along a diagonal with one colour and texture
// coordinate; nothing otherwise, or when a pixel centre on an edge is kept by the scissor
// (which side owns it is the GL implementation's choice).
std::optional<Box> quad_pixels(const Frame& f, const ImDrawVert* const* v, ImVec2 white_uv, const Box& scissor) {
    const ImU32 col = v[0]->col;
    if (((col >> IM_COL32_A_SHIFT) & 0xFF) != 0xFF) return std::nullopt;
    for (int k = 0; k < 6; ++k)
        if (v[k]->col != col || v[k]->uv.x != white_uv.x || v[k]->uv.y != white_uv.y) return std::nullopt;
    float xs[2] = {v[0]->pos.x, v[0]->pos.x}, ys[2] = {v[0]->pos.y, v[0]->pos.y};
    for (int k = 1; k < 6; ++k) {
        xs[0] = std::min(xs[0], v[k]->pos.x), xs[1] = std::max(xs[1], v[k]->pos.x);
        ys[0] = std::min(ys[0], v[k]->pos.y), ys[1] = std::max(ys[1], v[k]->pos.y);
    }
    if (!(xs[0] < xs[1]) || !(ys[0] < ys[1])) return std::nullopt;
    for (const float c : {xs[0], xs[1], ys[0], ys[1]})
        if (!std::isfinite(c) || std::abs(c) > 1e6f) return std::nullopt;
    // Each vertex is a corner (bit 0: right, bit 1: bottom); each triangle has three
    // different corners and the corner each lacks is diagonal to the other's.
    int missing[2] = {0, 0};
    for (int t = 0; t < 2; ++t) {
        unsigned seen = 0;
        for (int k = 3 * t; k < 3 * t + 3; ++k) {
            const float x = v[k]->pos.x, y = v[k]->pos.y;
            if ((x != xs[0] && x != xs[1]) || (y != ys[0] && y != ys[1])) return std::nullopt;
            seen |= 1u << ((x == xs[1] ? 1 : 0) | (y == ys[1] ? 2 : 0));
        }
        if (__builtin_popcount(seen) != 3) return std::nullopt;
        missing[t] = __builtin_ctz(~seen & 0xFu);
    }
    if ((missing[0] ^ missing[1]) != 3) return std::nullopt;
    Box box;
    bool ambiguous[4];
    int on_edge[4];
    box.x0 = first_centre_after(f.x(xs[0]), ambiguous[0], on_edge[0]);
    box.x1 = first_centre_after(f.x(xs[1]), ambiguous[1], on_edge[1]);
    box.y0 = first_centre_after(f.y(ys[0]), ambiguous[2], on_edge[2]);
    box.y1 = first_centre_after(f.y(ys[1]), ambiguous[3], on_edge[3]);
    for (int k = 0; k < 4; ++k) {
        if (!ambiguous[k]) continue;
        const bool kept = k < 2 ? scissor.x0 <= on_edge[k] && on_edge[k] < scissor.x1
                                : scissor.y0 <= on_edge[k] && on_edge[k] < scissor.y1;
        if (kept) return std::nullopt;
    }
    return box & scissor;
}

}  // namespace

std::vector<FlatFill> take_flat_fills(ImDrawData& draw_data, ImTextureID font_texture, ImVec2 white_uv,
                                      int min_pixels) {
    std::vector<FlatFill> fills;
    Frame f;
    f.fb_w = static_cast<int>(draw_data.DisplaySize.x * draw_data.FramebufferScale.x);
    f.fb_h = static_cast<int>(draw_data.DisplaySize.y * draw_data.FramebufferScale.y);
    if (f.fb_w <= 0 || f.fb_h <= 0 || font_texture == nullptr) return fills;
    f.left = draw_data.DisplayPos.x;
    f.top = draw_data.DisplayPos.y;
    f.scale_x = f.fb_w / static_cast<double>(draw_data.DisplaySize.x);
    f.scale_y = f.fb_h / static_cast<double>(draw_data.DisplaySize.y);
    f.clip_off = draw_data.DisplayPos;
    f.clip_scale = draw_data.FramebufferScale;
    const Box whole{0, 0, f.fb_w, f.fb_h};

    // What the back end still draws, in order: each triangle's pixels within its scissor.
    std::vector<Box> drawn;
    const auto touches_drawn = [&](const Box& b) {
        return std::any_of(drawn.begin(), drawn.end(), [&](const Box& d) { return d.overlaps(b); });
    };
    for (int l = 0; l < draw_data.CmdListsCount; ++l) {
        ImDrawList& list = *draw_data.CmdLists[l];
        const auto vertices = static_cast<unsigned>(list.VtxBuffer.Size);
        const auto indices = static_cast<unsigned>(list.IdxBuffer.Size);
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                // A callback may draw anything anywhere.
                drawn.push_back(whole);
                continue;
            }
            const Box scissor = f.scissor(cmd.ClipRect);
            if (scissor.empty()) continue;
            const unsigned end = std::min(cmd.IdxOffset + cmd.ElemCount, indices);
            const bool font = cmd.GetTexID() == font_texture;
            const ImDrawVert* v[6] = {};
            const auto fetch = [&](unsigned i, int count) {
                for (int k = 0; k < count; ++k) {
                    const unsigned at = cmd.VtxOffset + list.IdxBuffer[static_cast<int>(i) + k];
                    if (at >= vertices) return false;
                    v[k] = &list.VtxBuffer[static_cast<int>(at)];
                }
                return true;
            };
            unsigned i = cmd.IdxOffset;
            while (i + 3 <= end) {
                if (font && i + 6 <= end && fetch(i, 6)) {
                    const std::optional<Box> b = quad_pixels(f, v, white_uv, scissor);
                    if (b && static_cast<long long>(b->x1 - b->x0) * (b->y1 - b->y0) >= min_pixels &&
                        !touches_drawn(*b)) {
                        fills.push_back({b->x0, f.fb_h - b->y1, b->x1 - b->x0, b->y1 - b->y0, v[0]->col});
                        const ImDrawIdx first = list.IdxBuffer[static_cast<int>(i)];
                        for (unsigned k = i; k < i + 6; ++k) list.IdxBuffer[static_cast<int>(k)] = first;
                        i += 6;
                        continue;
                    }
                }
                const Box touched = fetch(i, 3) ? bounds(f, v, 3) & scissor : scissor;
                if (!touched.empty()) drawn.push_back(touched);
                i += 3;
            }
        }
    }
    return fills;
}

void clear_flat_fills(std::span<const FlatFill> fills) {
    if (fills.empty()) return;
    const GLboolean scissor_on = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glEnable(GL_SCISSOR_TEST);
    for (const FlatFill& f : fills) {
        const auto channel = [&](int shift) { return static_cast<float>((f.colour >> shift) & 0xFF) / 255.0f; };
        glScissor(f.x, f.y, f.width, f.height);
        glClearColor(channel(IM_COL32_R_SHIFT), channel(IM_COL32_G_SHIFT), channel(IM_COL32_B_SHIFT),
                     channel(IM_COL32_A_SHIFT));
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glScissor(box[0], box[1], box[2], box[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (scissor_on == GL_FALSE) glDisable(GL_SCISSOR_TEST);
}

}  // namespace tf::ui
