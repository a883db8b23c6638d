// The frame around the panes: the edge panels cut from the viewport (sizes, order, the
// resizable sidebar, the zoom), the heights of the bottom panels, and the first-frame fit
// of the window to its monitor.
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/window_fit.h"
#include "shell/window_fit_step.h"
#include "shell_fixture.h"
#include "ui/edge_panels.h"

namespace tf {
namespace {

using shell_test::ShellTest;

// Compares a probed item's rectangle in pixels, where z and w hold width and height, with half a
// pixel of tolerance. The null check is an ASSERT, so a missing item ends this helper before it is
// dereferenced, but the calling test runs on to its next line.
void expect_rect(const ui::ProbeItem* it, float x, float y, float w, float h) {
    ASSERT_NE(it, nullptr);
    EXPECT_NEAR(it->rect.x, x, 0.5f) << it->name;
    EXPECT_NEAR(it->rect.y, y, 0.5f) << it->name;
    EXPECT_NEAR(it->rect.z, w, 0.5f) << it->name;
    EXPECT_NEAR(it->rect.w, h, 0.5f) << it->name;
}

// Each expected height is a base plus a step per row until a cap: the queue fits 72 + 64n up to
// 416, progress 16 + 84n up to 268.8, video jobs 16 + 62n up to 198.4, the journal 40 + 56n up to
// 308. Three rows therefore leave progress just under its cap at 268, while video jobs, at 202,
// are already cut to 198.4.
TEST(BottomPanelHeights, GrowWithTheirRowsUpToTheirCaps) {
    struct Row {
        std::size_t n;
        float queue, progress, video, journal;
    };
    for (const Row& r :
         {Row{0, 72, 16, 16, 40}, Row{1, 136, 100, 78, 96}, Row{3, 264, 268, 198.4f, 208},
          Row{5, 392, 268.8f, 198.4f, 308}, Row{10, 416, 268.8f, 198.4f, 308}, Row{1000, 416, 268.8f, 198.4f, 308}}) {
        EXPECT_FLOAT_EQ(queue_panel_height(r.n), r.queue) << r.n;
        EXPECT_FLOAT_EQ(progress_panel_height(r.n), r.progress) << r.n;
        EXPECT_FLOAT_EQ(video_jobs_panel_height(r.n), r.video) << r.n;
        EXPECT_FLOAT_EQ(journal_panel_height(r.n), r.journal) << r.n;
    }
    // The panels built from them are fixed and keep their margins.
    const EdgePanel q = queue_panel(10), p = progress_panel(10);
    EXPECT_EQ(q.size, 416.0f);
    // Equal limits leave no range to resize in, unlike the sidebar.
    EXPECT_EQ(q.min_size, q.max_size);
    EXPECT_FLOAT_EQ(p.size, 268.8f);
    EXPECT_EQ(p.margin.left, 12.0f);
    EXPECT_EQ(p.margin.top, 8.0f);
    EXPECT_EQ(queue_panel(1).edge, PanelEdge::Bottom);
}

// The ids are compared as text, not by pointer, and each pair is checked once. A new edge panel
// has to be added to this list by hand to be covered.
TEST(EdgePanels, IdentitiesAreDistinct) {
    const std::vector<EdgePanel> all = {top_bar_panel(),  session_bar_panel(), function_key_bar_panel(),
                                        queue_panel(1),   progress_panel(1),   video_jobs_panel(1),
                                        journal_panel(1), sidebar_edge_panel()};
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_STRNE(all[i].id, all[j].id);
}

// Each edge_panel call takes its strip out of the region passed to it, so the order of calls is
// the layout: a bottom panel cut later lies above the earlier ones, and the sidebar, cut last,
// gets just the height that remains.
TEST(EdgePanels, CutInOrderBottomPanelsStackUpwards) {
    test::UiDriver ui;
    ui::probe_enable(true);
    PanelRegion left_over;
    ui.set_frame_body([&] {
        PanelRegion region{{0, 0}, {1000, 700}};
        auto nothing = [](const ui::ThemePalette&) {};
        edge_panel(region, top_bar_panel(), nothing);
        edge_panel(region, session_bar_panel(), nothing);
        edge_panel(region, function_key_bar_panel(), nothing);
        edge_panel(region, progress_panel(10), nothing);
        edge_panel(region, journal_panel(2), nothing);
        edge_panel(region, sidebar_edge_panel(), nothing);
        // Copied out inside the frame body because the region is a local that is rebuilt on each
        // frame.
        left_over = region;
    });
    ui.ticks(2);
    const ui::ProbeFrame& f = ui::probe_last_frame();
    expect_rect(f.find("panel:top_bar"), 0, 0, 1000, 38);
    expect_rect(f.find("panel:session_bar"), 0, 38, 1000, 30);
    expect_rect(f.find("panel:function_key_bar"), 0, 674, 1000, 26);
    // From the bottom up: the key bar starts at 700 - 26 = 674, progress at 674 - 268.8 = 405.2,
    // and the two-row journal (40 + 2 * 56 = 152) at 253.2. The sidebar then runs from 68 to
    // 253.2.
    expect_rect(f.find("panel:progress_panel"), 0, 674 - 268.8f, 1000, 268.8f);
    expect_rect(f.find("panel:journal_panel"), 0, 674 - 268.8f - 152, 1000, 152);
    expect_rect(f.find("panel:sidebar"), 0, 68, 224, 674 - 268.8f - 152 - 68);
    EXPECT_NEAR(left_over.min.x, 224, 0.5f);
    EXPECT_NEAR(left_over.min.y, 68, 0.5f);
    EXPECT_NEAR(left_over.max.y, 674 - 268.8f - 152, 0.5f);
    // The probe is switched through a free function rather than through this driver, so it is
    // turned off again here.
    ui::probe_enable(false);
}

// The key bar takes 26 of the 100 pixels, which leaves 74 for a queue panel that asks for 416. The
// return value is the height really taken, and the region ends up empty rather than inverted.
TEST(EdgePanels, APanelNeverReachesBeyondWhatIsLeft) {
    test::UiDriver ui;
    PanelRegion region;
    float taken = 0;
    ui.tick([&] {
        region = PanelRegion{{0, 0}, {500, 100}};
        auto nothing = [](const ui::ThemePalette&) {};
        edge_panel(region, function_key_bar_panel(), nothing);
        taken = edge_panel(region, queue_panel(10), nothing);
    });
    EXPECT_NEAR(taken, 74, 0.5f);
    EXPECT_NEAR(region.min.y, region.max.y, 0.5f);
}

// The session bar is 30 high with margins of 8 at the sides and 2 above and below, so its body
// starts at (8, 2) and has 784 x 26 to draw in.
TEST(EdgePanels, TheBodyDrawsInsideTheMarginsWithThePanelsPalette) {
    test::UiDriver ui;
    ImVec2 cursor, avail;
    bool dark = false;
    ui.tick([&] {
        PanelRegion region{{0, 0}, {800, 600}};
        edge_panel(region, session_bar_panel(), [&](const ui::ThemePalette& p) {
            cursor = ImGui::GetCursorScreenPos();
            avail = ImGui::GetContentRegionAvail();
            dark = p.dark;
        });
    });
    EXPECT_FLOAT_EQ(cursor.x, 8);
    EXPECT_FLOAT_EQ(cursor.y, 2);
    EXPECT_FLOAT_EQ(avail.x, 800 - 16);
    EXPECT_FLOAT_EQ(avail.y, 30 - 4);
    EXPECT_TRUE(dark);
}

class FrameLayout : public ShellTest {};

TEST_F(FrameLayout, TheMainWindowIsCutAsTheTableSays) {
    start();
    expect_rect(item("panel:top_bar"), 0, 0, 1440, 38);
    expect_rect(item("panel:session_bar"), 0, 38, 1440, 30);
    expect_rect(item("panel:function_key_bar"), 0, 880 - 26, 1440, 26);
    expect_rect(item("panel:sidebar"), 0, 68, 224, 880 - 26 - 68);
    // The sidebar hidden: no panel, and the panes take its place.
    app().sidebar_visible = false;
    // The flag takes effect when the panels are next cut, so new frames must run before the probe
    // is read.
    ui().ticks(2);
    EXPECT_EQ(maybe("panel:sidebar"), nullptr);
    expect_rect(item("panel:function_key_bar"), 0, 880 - 26, 1440, 26);
}

// The zoom scales the panels but not the 1440 x 880 window: 38, 30, 26 and 224 become 57, 45, 39
// and 336. The sidebar starts at 57 + 45 = 102 and gets the height left between the bars.
TEST_F(FrameLayout, SizesFollowTheZoom) {
    AppConfig c = config();
    c.scale = 1.5f;
    start(c);
    expect_rect(item("panel:top_bar"), 0, 0, 1440, 57);
    expect_rect(item("panel:session_bar"), 0, 57, 1440, 45);
    expect_rect(item("panel:function_key_bar"), 0, 880 - 39, 1440, 39);
    expect_rect(item("panel:sidebar"), 0, 102, 336, 880 - 39 - 102);
}

TEST_F(FrameLayout, TheSidebarIsResizedBetween180And480) {
    start();
    // Move, press, move and release are each followed by a frame, so that the grip is hovered
    // before the press and held before the pointer travels.
    auto drag = [&](float from_x, float to_x) {
        ui().mouse_move(ImVec2(from_x, 400));
        ui().tick();
        ui().mouse_down();
        ui().tick();
        ui().mouse_move(ImVec2(to_x, 400));
        ui().ticks(2);
        ui().mouse_up();
        ui().ticks(2);
    };
    drag(222, 900);  // the grip along the right edge
    EXPECT_NEAR(item("panel:sidebar")->rect.z, 480, 0.5f);
    EXPECT_NEAR(item("panel:sidebar")->size.value_or(0), 480, 0.01f);
    // The grip has moved with the edge, which is now at 480, so the second drag starts at 478.
    drag(478, 5);
    EXPECT_NEAR(item("panel:sidebar")->rect.z, 180, 0.5f);
}

// ------------------------------------------------------------------ window fit

TEST(WindowFit, TheRuleOnMonitorSizesAndRectangles) {
    // The expected commands are an optional new size followed by an optional new position; an
    // empty one means that this part of the window is left alone.
    struct Case {
        FitVec monitor, pos, size;
        WindowFitCommands expected;
    };
    using C = WindowFitCommands;
    // A window past the far edges is pulled back to 8 from them: 1280 - 8 - 800 = 472 and 800 - 8
    // - 600 = 192. On the 300 x 200 monitor the same sum would be negative, so the near margin of
    // 8 wins.
    const std::vector<Case> cases = {
        // Larger than a 1280 x 800 screen on both axes: monitor minus 16, 8 from the corner.
        {{1280, 800}, {100, 50}, {1440, 880}, C{FitVec{1264, 784}, FitVec{8, 8}}},
        // Exactly 16 less fits; at 8 or more from every edge nothing moves.
        {{1280, 800}, {8, 8}, {1264, 784}, C{}},
        {{1280, 800}, {100, 50}, {800, 600}, C{}},
        // Too wide only: the height stays.
        {{1280, 800}, {0, 0}, {1300, 600}, C{FitVec{1264, 600}, FitVec{8, 8}}},
        // Fits, but too near the top-left corner or past the right and bottom edges.
        {{1280, 800}, {-20, 3}, {800, 600}, C{std::nullopt, FitVec{8, 8}}},
        {{1280, 800}, {700, 300}, {800, 600}, C{std::nullopt, FitVec{472, 192}}},
        // A tiny monitor: never below 400 x 300, the corner kept at 8.
        {{300, 200}, {50, 50}, {1440, 880}, C{FitVec{400, 300}, FitVec{8, 8}}},
        {{1920, 1080}, {1900, 1000}, {760, 480}, C{std::nullopt, FitVec{1152, 592}}},
    };
    for (const Case& c : cases) {
        const WindowFitCommands got = window_fit(c.monitor, c.pos, c.size);
        EXPECT_EQ(got, c.expected) << "monitor " << c.monitor.x << "x" << c.monitor.y << ", window at " << c.pos.x
                                   << "," << c.pos.y << " size " << c.size.x << "x" << c.size.y;
    }
}

TEST(WindowFit, RunsOnceTheMonitorAndTheWindowAreKnown) {
    std::optional<FitVec> monitor;
    std::vector<std::string> calls;
    WindowFitHost host;
    host.monitor_size = [&] { return monitor; };
    // This rectangle stays too large even after the fit, so the last step below can be silent only
    // because the app is marked as fitted, not because the window now fits.
    host.window_rect = [] { return std::optional(std::pair{FitVec{0, 0}, FitVec{1440, 880}}); };
    host.set_inner_size = [&](FitVec s) {
        calls.push_back("size " + std::to_string(int(s.x)) + "x" + std::to_string(int(s.y)));
    };
    host.set_outer_position = [&](FitVec p) {
        calls.push_back("pos " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    };
    set_window_fit_host(host);
    App app;
    window_fit_step(app);  // the monitor is not known yet: tried again later
    EXPECT_FALSE(app.window_fitted);
    EXPECT_TRUE(calls.empty());
    // The host's callback captured this variable by reference, so the next step sees the monitor
    // without the host being set again.
    monitor = FitVec{1280, 800};
    window_fit_step(app);
    EXPECT_TRUE(app.window_fitted);
    // The size is sent before the position.
    EXPECT_EQ(calls, (std::vector<std::string>{"size 1264x784", "pos 8,8"}));
    window_fit_step(app);  // never again
    EXPECT_EQ(calls.size(), 2u);
    // The host outlives the test unless replaced, and its callbacks refer to locals of this test,
    // so it is cleared before they go out of scope.
    set_window_fit_host({});
}

// The margins and the smallest size are points: under a zoom they take that many more
// pixels, like every other size of the interface.
TEST(WindowFit, MarginsAndTheSmallestSizeFollowTheZoom) {
    using C = WindowFitCommands;
    // At zoom 2 the margin is 16 and the smallest size 800 x 600. The first window becomes 1280 -
    // 32 by 800 - 32; the second would get 668 x 468 and is held at the smallest size; the third
    // fits but stands at 10, inside the margin; the last fits exactly.
    EXPECT_EQ(window_fit({1280, 800}, {0, 0}, {1440, 880}, 2.0f), (C{FitVec{1248, 768}, FitVec{16, 16}}));
    EXPECT_EQ(window_fit({700, 500}, {50, 50}, {1440, 880}, 2.0f), (C{FitVec{800, 600}, FitVec{16, 16}}));
    EXPECT_EQ(window_fit({1280, 800}, {10, 10}, {800, 600}, 2.0f), (C{std::nullopt, FitVec{16, 16}}));
    EXPECT_EQ(window_fit({1280, 800}, {16, 16}, {1248, 768}, 2.0f), C{});

    test::UiDriver::Options o;
    o.scale = 1.5f;
    // The step below is given no zoom, so it has to pick up the 1.5 set through this driver:
    // margins of 12 give 1280 - 24 = 1256 and 800 - 24 = 776.
    test::UiDriver ui(o);
    std::vector<std::string> calls;
    WindowFitHost host;
    host.monitor_size = [] { return std::optional(FitVec{1280, 800}); };
    host.window_rect = [] { return std::optional(std::pair{FitVec{0, 0}, FitVec{1440, 880}}); };
    host.set_inner_size = [&](FitVec s) {
        calls.push_back("size " + std::to_string(int(s.x)) + "x" + std::to_string(int(s.y)));
    };
    host.set_outer_position = [&](FitVec p) {
        calls.push_back("pos " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    };
    set_window_fit_host(host);
    App app;
    window_fit_step(app);
    EXPECT_EQ(calls, (std::vector<std::string>{"size 1256x776", "pos 12,12"}));
    set_window_fit_host({});
}

}  // namespace
}  // namespace tf
