// Textures padded to power-of-two sides: the padding itself and the texture coordinates of
// the draw data fitted to it. What padded textures draw through OpenGL is in
// texture_linux_test.cpp.
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "texture_pattern.h"
#include "ui/texture.h"

namespace tf::ui {
namespace {

using test_pattern::pattern;
using test_pattern::pixel;

TEST(PaddedTextures, TheImageSitsTopLeftAndItsLastColumnAndRowFillTheRest) {
    struct Case {
        int width, height, tex_width, tex_height;
    };
    // Each side is rounded up on its own: 13x7 becomes 16x8, 17x3 becomes 32x4 and 32x20 grows in
    // height alone. 1x1 and 16x16 already have power-of-two sides and keep their size.
    const Case cases[] = {{1, 1, 1, 1},   {11, 11, 16, 16}, {13, 7, 16, 8},       {16, 16, 16, 16},
                          {17, 3, 32, 4}, {32, 20, 32, 32}, {100, 128, 128, 128}, {2, 65, 2, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<std::uint8_t> image = pattern(c.width, c.height);
        const std::optional<PaddedImage> pad = pad_to_power_of_two(c.width, c.height, image);
        ASSERT_TRUE(pad);
        EXPECT_EQ(pad->width, c.tex_width);
        EXPECT_EQ(pad->height, c.tex_height);
        // Asserted before the loop, because pixel() indexes the buffer without a bounds check.
        ASSERT_EQ(pad->rgba.size(), static_cast<std::size_t>(c.tex_width) * c.tex_height * 4);
        // Clamping the texture position to the image gives the pixel to expect: in the 13x7 case,
        // texture pixel (15, 7) must equal image pixel (12, 6), the bottom right corner.
        for (int y = 0; y < pad->height; ++y)
            for (int x = 0; x < pad->width; ++x)
                ASSERT_EQ(pixel(pad->rgba, pad->width, x, y),
                          pixel(image, c.width, std::min(x, c.width - 1), std::min(y, c.height - 1)))
                    << "at " << x << "," << y;
    }
    EXPECT_EQ(power_of_two_at_least(1), 1);
    EXPECT_EQ(power_of_two_at_least(1023), 1024);
    EXPECT_EQ(power_of_two_at_least(1024), 1024);
    EXPECT_EQ(power_of_two_at_least(1025), 2048);
}

TEST(PaddedTextures, ImagesWithoutPixelsOrSizeAreRefused) {
    // 483 bytes, one less than 11x11 RGBA pixels need, so the first call has valid sides and fails
    // on the data alone. The other two have a zero and a negative side.
    const std::vector<std::uint8_t> short_image(11 * 11 * 4 - 1);
    EXPECT_FALSE(pad_to_power_of_two(11, 11, short_image));
    EXPECT_FALSE(pad_to_power_of_two(0, 4, short_image));
    EXPECT_FALSE(pad_to_power_of_two(4, -1, short_image));
}

// A draw list made without a frame: images of two textures, one padded, one not.
struct TwoTextureList {
    // CreateContext makes the new context current only if there is none yet, and
    // GetDrawListSharedData reads the current one, so no other context may be alive here.
    ImGuiContext* context = ImGui::CreateContext();
    std::unique_ptr<ImDrawList> list;
    ImDrawData data;
    ImDrawList* lists[1] = {};
    // The handles only have to differ from each other; they are compared, never drawn with.
    ImTextureID padded = reinterpret_cast<ImTextureID>(std::intptr_t{7});
    ImTextureID plain = reinterpret_cast<ImTextureID>(std::intptr_t{9});

    TwoTextureList() {
        list = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
        // Sets up the first draw command, which NewFrame would otherwise do; primitives cannot be
        // added before it.
        list->_ResetForNewFrame();
        list->PushClipRect(ImVec2(0, 0), ImVec2(800, 600));
        list->AddImage(padded, ImVec2(10, 10), ImVec2(21, 21));  // the whole image
        list->AddImage(plain, ImVec2(30, 10), ImVec2(46, 26));   // another texture
        list->AddImage(padded, ImVec2(50, 10), ImVec2(61, 21), ImVec2(0.25f, 0.5f), ImVec2(0.75f, 1));  // a part
        list->AddRectFilled(ImVec2(0, 40), ImVec2(5, 45), IM_COL32_WHITE);                              // the font's
        lists[0] = list.get();
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
    }
    ~TwoTextureList() {
        // The list points to shared data inside the context, so it has to go first. Left to the
        // member's own destructor, it would be freed after DestroyContext.
        list.reset();
        ImGui::DestroyContext(context);
    }
    std::vector<ImVec2> uvs() const {
        std::vector<ImVec2> out;
        for (const ImDrawVert& v : list->VtxBuffer) out.push_back(v.uv);
        return out;
    }
};

TEST(PaddedTextures, CoordinatesOfPaddedTexturesAreFittedEachVertexOnce) {
    TwoTextureList t;
    const std::vector<ImVec2> before = t.uvs();
    ASSERT_EQ(before.size(), 16u);  // four quads of four vertices
    const ImVec2 part(11.0f / 16.0f, 11.0f / 16.0f);
    int asked = 0;
    fit_texture_coordinates(t.data, [&](ImTextureID id) -> std::optional<ImVec2> {
        ++asked;
        if (id == t.padded) return part;
        return std::nullopt;
    });
    // The list holds three different textures. Asking again for the padded one's second command is
    // allowed, so this is a lower bound.
    EXPECT_GE(asked, 3);
    const std::vector<ImVec2> after = t.uvs();
    for (std::size_t v = 0; v < after.size(); ++v) {
        SCOPED_TRACE(v);
        // The padded texture has the first and third quads, vertices 0-3 and 8-11. A quad's six
        // indices name two of its four vertices twice, yet each may be scaled only once: 1 becomes
        // 0.6875, not 0.6875 squared.
        const bool of_padded = v < 4 || (v >= 8 && v < 12);
        EXPECT_FLOAT_EQ(after[v].x, of_padded ? before[v].x * part.x : before[v].x);
        EXPECT_FLOAT_EQ(after[v].y, of_padded ? before[v].y * part.y : before[v].y);
    }
    // The whole image spans exactly its part of the texture; a part of it, its share.
    EXPECT_FLOAT_EQ(after[2].x, part.x);
    // Vertex 8 is the part's top left corner, so 0.25 becomes 0.171875; vertex 10 is its bottom
    // right, where 1 becomes 0.6875.
    EXPECT_FLOAT_EQ(after[8].x, 0.25f * part.x);
    EXPECT_FLOAT_EQ(after[10].y, part.y);
}

TEST(PaddedTextures, WithoutPaddedTexturesNothingMoves) {
    TwoTextureList t;
    const std::vector<ImVec2> before = t.uvs();
    fit_texture_coordinates(t.data, [](ImTextureID) -> std::optional<ImVec2> { return std::nullopt; });
    const std::vector<ImVec2> after = t.uvs();
    for (std::size_t v = 0; v < after.size(); ++v) {
        // Compared exactly, without the tolerance of EXPECT_FLOAT_EQ, since an unpadded texture's
        // coordinates must not be touched.
        EXPECT_EQ(after[v].x, before[v].x);
        EXPECT_EQ(after[v].y, before[v].y);
    }
}

}  // namespace
}  // namespace tf::ui
