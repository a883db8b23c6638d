#pragma once
// Large flat rectangles drawn as scissored clears.
//
// The software renderer fills a textured, blended triangle at the cost of its fragment
// program, and a window's backgrounds cover most of the window with such triangles; a
// scissored clear fills the same pixels at memory speed. Just before the draw data is
// rendered, take_flat_fills finds the quads a clear can paint with the same pixels and
// takes them out of the triangles (their indices made degenerate); clear_flat_fills then
// paints them, after the frame's full clear and before the back end draws the rest.
//
// A quad qualifies when its two triangles make an axis-aligned rectangle, its four
// vertices share one opaque colour, it samples the font atlas's white pixel, it covers at
// least `min_pixels` pixels (after its command's clip rectangle), and no triangle
// left to the back end and drawn before it touches its pixels (clears all come first, in
// draw order, so only a quad with nothing drawn under it may be cleared). An edge whose
// place falls on a pixel centre (within 1/16 px) keeps the quad a triangle pair: which
// side owns such a pixel depends on the GL implementation's fill rule.
#include <cstdint>
#include <span>
#include <vector>

#include <imgui.h>

namespace tf::ui {

// A clear of a rectangle of pixels, in GL window coordinates (origin bottom left), the
// arguments glScissor takes; `colour` as the toolkit packs it (IM_COL32).
struct FlatFill {
    int x = 0, y = 0, width = 0, height = 0;
    ImU32 colour = 0;
    bool operator==(const FlatFill&) const = default;
};

inline constexpr int kFlatFillMinPixels = 64 * 64;

// Finds the quads of `draw_data` that a clear paints exactly (see above), makes their
// indices degenerate and returns their clears in draw order. `font_texture` and
// `white_uv` are the atlas's texture and white pixel the draw lists were made with; run
// it before the texture coordinates are fitted to padded textures.
std::vector<FlatFill> take_flat_fills(ImDrawData& draw_data, ImTextureID font_texture, ImVec2 white_uv,
                                      int min_pixels = kFlatFillMinPixels);

// Paints the clears in order (the GL context current, the viewport the framebuffer's),
// then leaves the scissor test, the scissor box and the clear colour as they were.
void clear_flat_fills(std::span<const FlatFill> fills);

}  // namespace tf::ui
