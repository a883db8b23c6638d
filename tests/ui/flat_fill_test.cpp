// Large flat quads taken out of the draw data and painted as scissored clears: which
// quads qualify and the rectangles they clear (model, on synthetic draw data). That the
// clears paint exactly the pixels the triangles would is in flat_fill_linux_test.cpp.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/flat_fill.h"

namespace tf::ui {
namespace {

// Plain numbers with no texture behind them; they need only differ from each other and from null,
// which stands for a missing font texture in the last test.
const ImTextureID kFont = reinterpret_cast<ImTextureID>(std::intptr_t{3});
const ImTextureID kOther = reinterpret_cast<ImTextureID>(std::intptr_t{5});
// 1/16 and 1/8 are exact in binary, so comparing texture coordinates brings in no rounding.
const ImVec2 kWhite(0.0625f, 0.125f);
constexpr ImU32 kGrey = IM_COL32(30, 34, 41, 255);

// Draw lists made without a frame, and the draw data over them.
struct Scene {
    // Must exist before the first call of list(), which takes the shared draw data of the current
    // context.
    ImGuiContext* context = ImGui::CreateContext();
    // Held by pointer so that a reference returned by list() stays good when a later list makes
    // the vector grow. The order of creation is the draw order.
    std::vector<std::unique_ptr<ImDrawList>> lists;
    std::vector<ImDrawList*> pointers;
    ImDrawData data;

    Scene() {
        data.Valid = true;
        data.DisplayPos = ImVec2(0, 0);
        data.DisplaySize = ImVec2(800, 600);
        data.FramebufferScale = ImVec2(1, 1);
    }
    ~Scene() {
        // The lists point into the context's shared data, so they go first; left to the member
        // destructors they would outlive the context.
        lists.clear();
        ImGui::DestroyContext(context);
    }
    // A new list clipped to `clip`, drawing with `texture`.
    ImDrawList& list(ImVec4 clip = ImVec4(-10000, -10000, 10000, 10000), ImTextureID texture = kFont) {
        auto& l = lists.emplace_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
        // Gives the list its first, empty draw command, which the two pushes below then fill in
        // with the clip rectangle and the texture.
        l->_ResetForNewFrame();
        l->PushClipRect(ImVec2(clip.x, clip.y), ImVec2(clip.z, clip.w));
        l->PushTextureID(texture);
        return *l;
    }
    ImDrawData& finish() {
        // The draw data points into this vector, so finish() comes after the last list() of a
        // scene; a list added later would not be in the data.
        pointers.clear();
        for (auto& l : lists) pointers.push_back(l.get());
        data.CmdLists = pointers.data();
        data.CmdListsCount = static_cast<int>(pointers.size());
        return data;
    }
    // Triangles with three different indices (the ones the back end still draws).
    int drawn_triangles() const {
        // A triangle is left out only when its three indices are all equal, which is how a quad
        // taken out of the index buffer shows up here.
        int n = 0;
        for (const auto& l : lists)
            for (int i = 0; i + 2 < l->IdxBuffer.Size; i += 3)
                n += l->IdxBuffer[i] != l->IdxBuffer[i + 1] || l->IdxBuffer[i] != l->IdxBuffer[i + 2];
        return n;
    }
};

// A rectangle the way the toolkit fills one: four corners, two triangles split along the
// diagonal from the top-left corner.
void rect(ImDrawList& l, float x0, float y0, float x1, float y1, ImU32 col = kGrey, ImVec2 uv = kWhite) {
    // Room for six indices and four vertices has to be reserved before they are written. The
    // vertices go in clockwise from the top left, so the last one is the bottom-left corner.
    l.PrimReserve(6, 4);
    l.PrimRectUV(ImVec2(x0, y0), ImVec2(x1, y1), uv, uv, col);
}

// Four corners and six indices given as they are (indices into the four corners).
void quad(ImDrawList& l, const ImVec2 (&corners)[4], const int (&order)[6], ImU32 col = kGrey) {
    l.PrimReserve(6, 4);
    // Read before any vertex is written, because each PrimWriteVtx moves the current index on.
    const auto base = static_cast<ImDrawIdx>(l._VtxCurrentIdx);
    for (const int k : order) l.PrimWriteIdx(static_cast<ImDrawIdx>(base + k));
    for (const ImVec2& c : corners) l.PrimWriteVtx(c, kWhite, col);
}

struct Case {
    const char* name;
    std::function<void(Scene&)> build;
    // Empty when the quad must stay with the triangles or is clipped away. The size cases fit a
    // floor on the visible area, not on a side: 63 x 64 = 4032 pixels stay, 64 x 64 = 4096 are
    // cleared, and so is a bar of 800 x 6 = 4800. A quad clipped to 100 x 40 = 4000 stays.
    std::vector<FlatFill> fills;  // GL window coordinates, origin bottom left
};

// In a 800 x 600 framebuffer a rectangle of rows [top, bottom) starts at GL row 600 - bottom.
const std::vector<Case>& cases() {
    // A pixel belongs to a rectangle when its centre does. Edges 10.25 and 110.6 give columns 10
    // to 110, so 101; edges 20.75 and 220.4 give rows 21 to 219, so 199, starting at GL row 600 -
    // 220 = 380. An edge at or very near a centre, such as 10.5 or 220.52, leaves that pixel in
    // doubt, so the quad stays unless the clip rectangle cuts the edge away.
    static const std::vector<Case> c = {
        {"a flat opaque rectangle", [](Scene& s) { rect(s.list(), 10, 20, 110, 220); }, {{10, 380, 100, 200, kGrey}}},
        {"alpha 254 stays", [](Scene& s) { rect(s.list(), 10, 20, 110, 220, IM_COL32(30, 34, 41, 254)); }, {}},
        {"two colours stay",
         [](Scene& s) {
             ImDrawList& l = s.list();
             rect(l, 10, 20, 110, 220);
             // One corner differs by a single step of red, enough to make the quad a gradient.
             l.VtxBuffer.back().col = IM_COL32(31, 34, 41, 255);
         },
         {}},
        {"a texture coordinate other than the white pixel stays",
         [](Scene& s) { rect(s.list(), 10, 20, 110, 220, kGrey, ImVec2(0.5f, 0.125f)); },
         {}},
        {"another texture stays", [](Scene& s) { rect(s.list(ImVec4(0, 0, 800, 600), kOther), 10, 20, 110, 220); }, {}},
        {"a rotated square stays",
         [](Scene& s) {
             // Four equal sides, but none along an axis; its bounding box would clear corners the
             // square never covers.
             quad(s.list(), {ImVec2(100, 10), ImVec2(200, 110), ImVec2(100, 210), ImVec2(0, 110)}, {0, 1, 2, 0, 2, 3});
         },
         {}},
        {"two triangles over the same half stay",
         [](Scene& s) {
             // All four vertices form a rectangle, yet the bottom-left half is never drawn.
             quad(s.list(), {ImVec2(10, 20), ImVec2(110, 20), ImVec2(110, 220), ImVec2(10, 220)}, {0, 1, 2, 0, 1, 2});
         },
         {}},
        {"two triangles sharing a side stay",
         [](Scene& s) {
             // Every corner is used, but the triangles overlap along the top side and leave a gap
             // at the bottom, so checking the corners alone would not do.
             quad(s.list(), {ImVec2(10, 20), ImVec2(110, 20), ImVec2(110, 220), ImVec2(10, 220)}, {0, 1, 2, 0, 1, 3});
         },
         {}},
        {"a trapezoid stays",
         [](Scene& s) {
             quad(s.list(), {ImVec2(10, 20), ImVec2(110, 20), ImVec2(120, 220), ImVec2(10, 220)}, {0, 1, 2, 0, 2, 3});
         },
         {}},
        {"split along the other diagonal",
         [](Scene& s) {
             // The shared side runs from the top right to the bottom left; the pixels covered are
             // the same.
             quad(s.list(), {ImVec2(10, 20), ImVec2(110, 20), ImVec2(110, 220), ImVec2(10, 220)}, {0, 1, 3, 1, 2, 3});
         },
         {{10, 380, 100, 200, kGrey}}},
        {"under an earlier triangle of an earlier list it stays",
         [](Scene& s) {
             // Fills are painted apart from the triangles that remain, so clearing the rectangle
             // could leave this earlier triangle on top of it.
             s.list().AddTriangleFilled(ImVec2(100, 200), ImVec2(105, 200), ImVec2(100, 205), IM_COL32_WHITE);
             rect(s.list(), 10, 20, 110, 220);
         },
         {}},
        {"under an earlier triangle of the same command it stays",
         [](Scene& s) {
             ImDrawList& l = s.list();
             // At 8 x 8 it is too small to be cleared itself, so it stays a triangle pair and
             // blocks the next one.
             rect(l, 100, 200, 108, 208, IM_COL32(200, 0, 0, 255));
             rect(l, 10, 20, 110, 220);
         },
         {}},
        {"an earlier triangle reaching its last column: it stays",
         [](Scene& s) {
             ImDrawList& l = s.list();
             // The large rectangle's last column is 109, with its centre at 109.5, which lies
             // right of 109.2: one shared column is enough to block.
             rect(l, 109.2f, 20, 120, 30, IM_COL32(200, 0, 0, 255));
             rect(l, 10, 20, 110, 220);
         },
         {}},
        {"an earlier triangle reaching its first row: it stays",
         [](Scene& s) {
             ImDrawList& l = s.list();
             // Row 20 has its centre at 20.5, above the 20.6 edge, so it is shared. The alpha of
             // 200 keeps this wide bar from being cleared itself.
             rect(l, 0, 0, 800, 20.6f, IM_COL32(200, 0, 0, 200));
             rect(l, 10, 20, 110, 220);
         },
         {}},
        {"earlier triangles sharing its right and top edges leave it",
         [](Scene& s) {
             ImDrawList& l = s.list();
             // Starts at column 110, while the large rectangle ends with column 109; the bar below
             // covers row 19 only. Touching edges share no pixel.
             rect(l, 110, 20, 120, 30, IM_COL32(200, 0, 0, 255));
             rect(l, 0, 19, 800, 20, IM_COL32(200, 0, 0, 200));
             rect(l, 10, 20, 110, 220);
         },
         {{10, 380, 100, 200, kGrey}}},
        {"an earlier triangle clipped away leaves it",
         [](Scene& s) {
             rect(s.list(ImVec4(300, 0, 800, 600)), 100, 200, 108, 208, IM_COL32(200, 0, 0, 255));
             rect(s.list(), 10, 20, 110, 220);
         },
         {{10, 380, 100, 200, kGrey}}},
        {"a later triangle over it leaves it",
         [](Scene& s) {
             ImDrawList& l = s.list();
             rect(l, 10, 20, 110, 220);
             rect(l, 50, 50, 60, 60, IM_COL32(200, 0, 0, 255));
         },
         {{10, 380, 100, 200, kGrey}}},
        {"one cleared over another: both, in draw order",
         [](Scene& s) {
             // The first rectangle is cleared too, so it does not block the second; the fills must
             // keep their order for the second to end up on top.
             rect(s.list(), 0, 0, 800, 600);
             rect(s.list(), 10, 20, 110, 220, IM_COL32(1, 2, 3, 255));
         },
         {{0, 0, 800, 600, kGrey}, {10, 380, 100, 200, IM_COL32(1, 2, 3, 255)}}},
        {"after a callback it stays",
         [](Scene& s) {
             // What a callback draws or changes cannot be read from the draw data, so even an
             // empty one blocks what follows.
             s.list().AddCallback([](const ImDrawList*, const ImDrawCmd*) {}, nullptr);
             rect(s.list(), 10, 20, 110, 220);
         },
         {}},
        {"partly clipped: the clip rectangle's part",
         [](Scene& s) { rect(s.list(ImVec4(50, 60, 300, 400)), 10, 20, 200, 220); },
         {{50, 380, 150, 160, kGrey}}},
        {"clipped past the framebuffer: the framebuffer's part",
         [](Scene& s) { rect(s.list(), -40, 500, 200, 700); },
         {{0, 0, 200, 100, kGrey}}},
        {"clipped away entirely: nothing",
         [](Scene& s) { rect(s.list(ImVec4(300, 300, 300, 400)), 10, 20, 200, 220); },
         {}},
        {"fractional edges: the pixels whose centres are inside",
         [](Scene& s) { rect(s.list(), 10.25f, 20.75f, 110.6f, 220.4f); },
         {{10, 380, 101, 199, kGrey}}},
        {"an edge on a pixel centre stays", [](Scene& s) { rect(s.list(), 10.5f, 20, 110, 220); }, {}},
        {"an edge nearly on a pixel centre stays", [](Scene& s) { rect(s.list(), 10, 20, 110, 220.52f); }, {}},
        {"an edge on a pixel centre that the clip rectangle cuts away leaves it",
         [](Scene& s) { rect(s.list(ImVec4(20, 0, 800, 600)), 10.5f, 20, 110, 220); },
         {{20, 380, 90, 200, kGrey}}},
        {"below the size floor stays", [](Scene& s) { rect(s.list(), 10, 20, 73, 84); }, {}},
        {"at the size floor", [](Scene& s) { rect(s.list(), 10, 20, 74, 84); }, {{10, 516, 64, 64, kGrey}}},
        {"a long thin bar", [](Scene& s) { rect(s.list(), 0, 26, 800, 32); }, {{0, 568, 800, 6, kGrey}}},
        {"clipped below the size floor stays",
         [](Scene& s) { rect(s.list(ImVec4(0, 0, 800, 60)), 10, 20, 110, 220); },
         {}},
        {"display position and framebuffer scale: the back end's scissor",
         [](Scene& s) {
             // The position is subtracted before scaling, and the framebuffer is again 800 x 600.
             // The rectangle's rows 20 to 139 are GL rows 460 to 579; the scissor starts at 499,
             // which leaves 81 rows. Columns 60 to 159 make the width of 100.
             s.data.DisplayPos = ImVec2(100, 50);
             s.data.DisplaySize = ImVec2(400, 300);
             s.data.FramebufferScale = ImVec2(2, 2);
             // Framebuffer x 20 .. 160.4 and y 20 .. 140; the clip rectangle's corners at
             // framebuffer 60.6 and 100.6 are truncated as the back end truncates them:
             // the scissor spans columns 60.. and GL rows 499 .. 598 (rows 1 .. 100 from
             // the top).
             rect(s.list(ImVec4(130.3f, 50, 500, 100.3f)), 110, 60, 180.2f, 120);
         },
         {{60, 499, 100, 81, kGrey}}},
    };
    return c;
}

TEST(FlatFills, QuadsQualifyOnlyWhenAClearPaintsTheirPixels) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, since taking the fills rewrites the index buffers.
        Scene s;
        c.build(s);
        ImDrawData& data = s.finish();
        const int before = s.drawn_triangles();
        const std::vector<FlatFill> fills = take_flat_fills(data, kFont, kWhite);
        // Stops the test on a mismatch, as the loop below indexes both lists by the same k.
        ASSERT_EQ(fills.size(), c.fills.size());
        for (std::size_t k = 0; k < fills.size(); ++k) {
            EXPECT_EQ(fills[k].x, c.fills[k].x) << k;
            EXPECT_EQ(fills[k].y, c.fills[k].y) << k;
            EXPECT_EQ(fills[k].width, c.fills[k].width) << k;
            EXPECT_EQ(fills[k].height, c.fills[k].height) << k;
            EXPECT_EQ(fills[k].colour, c.fills[k].colour) << k;
        }
        // Each cleared quad's two triangles are no longer drawn; nothing else changed.
        EXPECT_EQ(s.drawn_triangles(), before - 2 * static_cast<int>(fills.size()));
    }
}

TEST(FlatFills, NothingQualifiesWithoutAFontTextureOrFramebuffer) {
    {
        Scene s;
        rect(s.list(), 10, 20, 110, 220);
        EXPECT_TRUE(take_flat_fills(s.finish(), nullptr, kWhite).empty());
    }
    {
        Scene s;
        rect(s.list(), 10, 20, 110, 220);
        // Set after the quad is built, so only the missing framebuffer width can keep it from
        // qualifying.
        s.data.DisplaySize = ImVec2(0, 600);
        EXPECT_TRUE(take_flat_fills(s.finish(), kFont, kWhite).empty());
        EXPECT_EQ(s.drawn_triangles(), 2);
    }
    {
        // Indices past the vertices are left alone and block what follows.
        Scene s;
        ImDrawList& l = s.list();
        rect(l, 10, 20, 110, 220);
        // The list has vertices 0 to 3 only. Where a triangle with index 40 lies is unknown, so
        // the second quad stays although it is nowhere near the first.
        l.IdxBuffer[0] = 40;
        rect(s.list(), 300, 20, 400, 220);
        EXPECT_TRUE(take_flat_fills(s.finish(), kFont, kWhite).empty());
    }
}

}  // namespace
}  // namespace tf::ui
