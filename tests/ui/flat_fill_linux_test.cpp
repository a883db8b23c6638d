// Large flat quads painted as scissored clears, through OpenGL in a window on a private X
// server (Xvfb), read back: the clears paint exactly the pixels the triangles would, and
// every colour clears to itself (the model cases are in flat_fill_test.cpp).
#include <gtest/gtest.h>
#include <imgui.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/gl_screenshot.h"
#include "support/xvfb.h"
#include "ui/flat_fill.h"

namespace tf::ui {
namespace {

// Through OpenGL: the same frame drawn with and without the clears, read back.
class FlatFillsGl : public ::testing::Test {
protected:
    static constexpr int kWidth = 640, kHeight = 400;
    void SetUp() override {
        window_ = std::make_unique<test::GlWindow>(xvfb_.display(), kWidth, kHeight);
        ASSERT_NE(window_->get(), nullptr) << "no OpenGL 3.3 window under Xvfb";
    }
    void TearDown() override { window_.reset(); }

    test::Xvfb xvfb_{kWidth, kHeight};
    std::unique_ptr<test::GlWindow> window_;
};

TEST_F(FlatFillsGl, ClearsPaintThePixelsTheTrianglesWould) {
    struct Rect {
        float x0, y0, x1, y1;
        ImU32 col;
        ImVec4 clip;
    };
    const ImVec4 all(0, 0, kWidth, kHeight);
    // Fractional edges on every side, clip rectangles with fractional corners, one past the
    // window's edge beside a line drawn before it, a translucent one over them (drawn, not
    // cleared), one under a text.
    const Rect rects[] = {
        {0, 0, 300.3f, 210.8f, IM_COL32(30, 34, 41, 255), all},
        {10.25f, 20.75f, 130.6f, 150.4f, IM_COL32(255, 0, 127, 255), all},
        {140.49f, 20.51f, 260.01f, 120.99f, IM_COL32(1, 254, 128, 255), ImVec4(150.7f, 30.2f, 250.4f, 110.6f)},
        {300, 219.9f, 700, 220.9f, IM_COL32(250, 20, 20, 255), all},
        {300.1f, 220.9f, 700, 450, IM_COL32(77, 200, 13, 255), all},
        {320.6f, 10.2f, 500.4f, 190.7f, IM_COL32(129, 64, 251, 255), ImVec4(330.5f, 0, 480.5f, 180.5f)},
        {20, 230, 260, 390, IM_COL32(90, 90, 200, 128), all},
        {20, 300, 200, 390, IM_COL32(250, 250, 250, 255), all},
    };
    int cleared = -1;
    const auto body = [&] {
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        for (const Rect& r : rects) {
            dl->PushClipRect(ImVec2(r.clip.x, r.clip.y), ImVec2(r.clip.z, r.clip.w));
            dl->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), r.col);
            dl->PopClipRect();
        }
        dl->AddText(ImVec2(30, 310), IM_COL32(0, 0, 0, 255), "text drawn before the last rectangle");
        dl->AddRectFilled(ImVec2(22, 305), ImVec2(190, 380), IM_COL32(10, 160, 10, 255));
    };
    test::ScreenshotOptions o;
    o.frames = 2;
    o.artefact = "flat_fills_cleared.png";
    o.flat_fills = true;
    o.after_flat_fills = [&](int n) { cleared = n; };
    const test::Screenshot with = test::render_screenshot(*window_, body, o);
    o.artefact = "flat_fills_drawn.png";
    o.flat_fills = false;
    o.after_flat_fills = nullptr;
    const test::Screenshot without = test::render_screenshot(*window_, body, o);
    // The five opaque rectangles on nothing drawn before them are cleared; the translucent
    // one and the one over the text are drawn.
    EXPECT_EQ(cleared, 5);
    ASSERT_EQ(with.rgba.size(), without.rgba.size());
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (with.at(static_cast<float>(x), static_cast<float>(y)) !=
                without.at(static_cast<float>(x), static_cast<float>(y)))
                if (++differing < 6) ADD_FAILURE() << "pixel " << x << "," << y << " differs";
    EXPECT_EQ(differing, 0);
    // The rectangles are on screen at all.
    EXPECT_EQ(with.at(100, 100), (std::array<int, 3>{255, 0, 127}));
    EXPECT_EQ(with.at(600, 300), (std::array<int, 3>{77, 200, 13}));
}

// Every 8-bit value of every channel cleared as value / 255 reads back as itself.
TEST_F(FlatFillsGl, EveryEightBitColourClearsToItself) {
    std::vector<FlatFill> fills;
    for (int c = 0; c < 256; ++c) fills.push_back({c * 2, 10, 2, 3, IM_COL32(c, 255 - c, (c * 37) % 256, 255)});
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_SCISSOR_TEST);
    glScissor(1, 2, 3, 4);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    clear_flat_fills(fills);
    // The state the back end and the next frame's clear rely on is as it was.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ((std::array<GLint, 4>{box[0], box[1], box[2], box[3]}), (std::array<GLint, 4>{1, 2, 3, 4}));
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ((std::array<GLfloat, 4>{clear[0], clear[1], clear[2], clear[3]}),
              (std::array<GLfloat, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(512) * 4 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 9, 512, 4, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        for (int row = 1; row < 4; ++row)
            for (int dx = 0; dx < 2; ++dx) {
                const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(row) * 512 + c * 2 + dx) * 4;
                ASSERT_EQ(p[0], c);
                ASSERT_EQ(p[1], 255 - c);
                ASSERT_EQ(p[2], (c * 37) % 256);
            }
    }
}

}  // namespace
}  // namespace tf::ui
