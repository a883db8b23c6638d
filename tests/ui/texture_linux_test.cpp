// Textures padded to power-of-two sides drawn through OpenGL in a window on a private X
// server (Xvfb), read back: a padded texture draws the same pixels as one of the image's
// own size, names given out again, uploads made while the context is away and the font
// texture (the padding's model cases are in texture_test.cpp).
#include <gtest/gtest.h>
#include <imgui.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "support/gl_screenshot.h"
#include "support/xvfb.h"
#include "texture_pattern.h"
#include "ui/texture.h"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace tf::ui {
namespace {

using test_pattern::pattern;
using test_pattern::pixel;

// Through OpenGL: a texture of the factory and one of the image's own size, uploaded the
// plain way, drawn side by side at the same sub-pixel places and scales.
class PaddedTexturesGl : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<test::GlWindow>(xvfb_.display(), 640, 400);
        ASSERT_NE(window_->get(), nullptr) << "no OpenGL 3.3 window under Xvfb";
        set_texture_factory(nullptr);
    }
    void TearDown() override { window_.reset(); }

    static ImTextureID plain_texture(int width, int height, const std::vector<std::uint8_t>& rgba) {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(tex));
    }

    test::Xvfb xvfb_{640, 400};
    std::unique_ptr<test::GlWindow> window_;
};

TEST_F(PaddedTexturesGl, APaddedTextureDrawsThePixelsOfOneOfTheImagesOwnSize) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{13, 11}, Case{11, 16}, Case{29, 3}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<std::uint8_t> image = pattern(c.width, c.height);
        ImTextureID padded = nullptr, plain = nullptr;
        // Places and sizes: exact pixels, half-pixel offsets, enlarged (the edges are then
        // sampled between texels), shrunk, and a part of the image enlarged.
        struct Draw {
            ImVec2 at;
            float scale_x, scale_y;
            ImVec2 uv0, uv1;
        };
        const Draw draws[] = {{ImVec2(10, 10), 1, 1, ImVec2(0, 0), ImVec2(1, 1)},
                              {ImVec2(60.5f, 10.5f), 1, 1, ImVec2(0, 0), ImVec2(1, 1)},
                              {ImVec2(10.25f, 60.75f), 3.4f, 2.6f, ImVec2(0, 0), ImVec2(1, 1)},
                              {ImVec2(150, 10), 0.6f, 0.7f, ImVec2(0, 0), ImVec2(1, 1)},
                              {ImVec2(150.5f, 60), 4, 4, ImVec2(0.5f, 0.25f), ImVec2(1, 1)}};
        const auto body = [&] {
            if (padded == nullptr) {
                padded = texture_factory().create_rgba(c.width, c.height, image, "pattern");
                plain = plain_texture(c.width, c.height, image);
            }
            ImDrawList* dl = ImGui::GetBackgroundDrawList();
            for (const Draw& d : draws) {
                const ImVec2 size(c.width * d.scale_x, c.height * d.scale_y);
                dl->AddImage(padded, d.at, ImVec2(d.at.x + size.x, d.at.y + size.y), d.uv0, d.uv1);
                const ImVec2 right(d.at.x + 320, d.at.y);
                dl->AddImage(plain, right, ImVec2(right.x + size.x, right.y + size.y), d.uv0, d.uv1);
            }
        };
        test::ScreenshotOptions o;
        o.frames = 2;
        o.artefact = "padded_textures.png";
        const test::Screenshot shot = test::render_screenshot(*window_, body, o);
        ASSERT_TRUE(padded_texture_extent(padded));
        EXPECT_FLOAT_EQ(padded_texture_extent(padded)->x, static_cast<float>(c.width) / power_of_two_at_least(c.width));
        EXPECT_FALSE(padded_texture_extent(plain));
        int differing = 0, inked = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 320; ++x) {
                const auto a = shot.at(static_cast<float>(x), static_cast<float>(y));
                const auto b = shot.at(static_cast<float>(x + 320), static_cast<float>(y));
                const auto bg = shot.at(0, 0);
                inked += a != bg;
                int d = 0;
                for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(a[k] - b[k]));
                if (d > 2) {
                    if (++differing < 5) ADD_FAILURE() << "pixel " << x << "," << y << " differs by " << d;
                }
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 500);  // the images were drawn at all
        texture_factory().destroy(padded);
        EXPECT_FALSE(padded_texture_extent(padded));
        const auto name = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(plain));
        glDeleteTextures(1, &name);
    }
}

TEST_F(PaddedTexturesGl, ANameGivenOutAgainAfterADeletionIsNotFittedForTheOldTexture) {
    const std::vector<std::uint8_t> small = pattern(13, 13);
    const std::vector<std::uint8_t> square = pattern(16, 16);
    const std::vector<std::uint8_t> preview = pattern(300, 200);
    ImTextureID a = texture_factory().create_rgba(13, 13, small, "a");
    ASSERT_TRUE(padded_texture_extent(a));
    texture_factory().destroy(a);
    ImTextureID b = texture_factory().create_rgba(16, 16, square, "b");     // needs no padding
    ImTextureID c = texture_factory().create_rgba(300, 200, preview, "c");  // too large to pad
    EXPECT_FALSE(padded_texture_extent(b));
    EXPECT_FALSE(padded_texture_extent(c));
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(c)));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    glBindTexture(GL_TEXTURE_2D, 0);
    texture_factory().destroy(b);
    texture_factory().destroy(c);
}

// The level-0 size and pixels of a texture, read back.
struct ReadBack {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};
ReadBack read_back(ImTextureID texture) {
    ReadBack r;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(texture)));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &r.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &r.height);
    r.rgba.resize(static_cast<std::size_t>(r.width) * r.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!r.rgba.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, r.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return r;
}

TEST_F(PaddedTexturesGl, TexturesMadeWhileUploadsWaitGetTheirPixelsOnceTheContextIsBack) {
    const std::vector<std::uint8_t> small = pattern(13, 13), square = pattern(16, 16), third = pattern(5, 9);
    int taken_back = 0;
    // The context stays current here: the test only checks what waits and when.
    defer_texture_uploads(2, [&] { ++taken_back; });
    ASSERT_TRUE(texture_uploads_deferred());
    ImTextureID a = texture_factory().create_rgba(13, 13, small, "a");
    ImTextureID b = texture_factory().create_rgba(16, 16, square, "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(taken_back, 0);
    EXPECT_EQ(read_back(a).width, 0);       // nothing uploaded yet
    ASSERT_TRUE(padded_texture_extent(a));  // its coordinates are fitted all the same
    // A third has no reserved name left: the context is taken back, and what waited is uploaded.
    ImTextureID c = texture_factory().create_rgba(5, 9, third, "c");
    EXPECT_EQ(taken_back, 1);
    EXPECT_FALSE(texture_uploads_deferred());
    const std::optional<PaddedImage> pa = pad_to_power_of_two(13, 13, small), pc = pad_to_power_of_two(5, 9, third);
    const ReadBack ra = read_back(a), rb = read_back(b), rc = read_back(c);
    EXPECT_EQ(ra.width, 16);
    EXPECT_TRUE(ra.rgba == pa->rgba);
    EXPECT_EQ(rb.width, 16);
    EXPECT_TRUE(rb.rgba == square);
    EXPECT_EQ(rc.width, 8);
    EXPECT_EQ(rc.height, 16);
    EXPECT_TRUE(rc.rgba == pc->rgba);
    // A texture destroyed while uploads wait takes the context back first.
    defer_texture_uploads(4, [&] { ++taken_back; });
    ImTextureID d = texture_factory().create_rgba(13, 13, small, "d");
    texture_factory().destroy(a);
    EXPECT_EQ(taken_back, 2);
    EXPECT_FALSE(texture_uploads_deferred());
    EXPECT_TRUE(read_back(d).rgba == pa->rgba);
    for (ImTextureID t : {b, c, d}) texture_factory().destroy(t);
}

TEST_F(PaddedTexturesGl, AFontTextureOfAnyHeightIsAdoptedPaddedWithItsPixels) {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    atlas.AddFontDefault();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    ASSERT_NE(height, power_of_two_at_least(height)) << "the default font's atlas height is a power of two here";
    const std::vector<std::uint8_t> image(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    // As the back end makes it: the atlas's own size.
    atlas.SetTexID(plain_texture(width, height, image));
    adopt_font_texture(atlas);
    const std::optional<ImVec2> part = padded_texture_extent(atlas.TexID);
    ASSERT_TRUE(part);
    EXPECT_FLOAT_EQ(part->x, 1.0f);
    EXPECT_FLOAT_EQ(part->y, static_cast<float>(height) / power_of_two_at_least(height));
    const auto tex = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(atlas.TexID));
    glBindTexture(GL_TEXTURE_2D, tex);
    GLint w = 0, h = 0, wrap_s = 0, wrap_t = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, power_of_two_at_least(height));
    EXPECT_EQ(wrap_s, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrap_t, GL_CLAMP_TO_EDGE);
    std::vector<std::uint8_t> back(static_cast<std::size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const std::optional<PaddedImage> expected = pad_to_power_of_two(width, height, image);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(back == expected->rgba);
    EXPECT_TRUE(font_texture_adopted());
    // Forgotten by what was adopted last, even once the atlas has been replaced.
    const ImTextureID adopted = atlas.TexID;
    atlas.SetTexID(nullptr);
    forget_font_texture();
    EXPECT_FALSE(font_texture_adopted());
    EXPECT_FALSE(padded_texture_extent(adopted));
    glDeleteTextures(1, &tex);
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace tf::ui
