// The pane views drawn through OpenGL under a private X server: the sidebar and both panes
// over a fixture folder, in the details view and the two icon grids, in both themes. The
// screenshots are kept as test artefacts (build/tests/views_*.png) and the probe of the
// same frame is checked against the pixels.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "pane/navigation.h"
#include "support/gl_screenshot.h"
#include "support/xvfb.h"
#include "ui/style.h"
#include "views_support.h"

namespace tf::views_test {
namespace {

class ViewsScreenshot : public ViewsTest {
protected:
    void SetUp() override {
        ViewsTest::SetUp();
        // The desktop's own icon themes when installed, for a realistic picture.
        if (std::filesystem::exists("/usr/share/icons/Adwaita/index.theme")) ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
        left_ = mkdir("Projects");
        for (const char* d : {"assets", "build", "docs", "src"}) mkdir(std::string("Projects/") + d);
        file("Projects/README.md", "# Projects\n\nNotes.\n");
        file("Projects/archive.zip", std::string(20000, 'z'));
        file("Projects/budget.xlsx", std::string(5300, 'x'));
        file("Projects/photo.png", std::string(123456, 'p'));
        file("Projects/report.pdf", std::string(1048576 + 5000, 'r'));
        file("Projects/run.sh", "#!/bin/sh\necho hi\n");
        file("Projects/song.mp3", std::string(4000000, 'm'));
        file("Projects/video.mkv", std::string(2000, 'v'));
        right_ = mkdir("Downloads");
        file("Downloads/setup.exe", std::string(900, 'e'));
        file("Downloads/notes.txt", "hello");
        make_app(left_, right_);
        app().config.favorites = {tree().string(), (left_ / "docs").string(), (left_ / "report.pdf").string()};
        app().drives = {Drive{"/", "System", 512ull << 30, 100ull << 30, false},
                        Drive{tree(), "Data", 2000ull << 30, 150ull << 30, false}};
        app().panes[1].tabs.push_back(tab_new(left_, false));
        app().panes[1].tabs[0].pinned = true;
        Tab& l = left_tab();
        l.cursor = 6;
        l.selection.insert(left_ / "budget.xlsx");
        l.selection.insert(left_ / "photo.png");
    }

    // Draws six frames with the theme and the view mode; returns the last one.
    test::Screenshot render(Theme theme, ViewMode mode, const char* artefact) {
        app().config.view_mode = mode;
        test::ScreenshotOptions o;
        o.theme = theme;
        o.artefact = artefact;
        o.before_shutdown = [this] {
            ui::icon_cache_clear(true);
            app().icon_cache = IconCache{};  // its textures die with the GL context's use here
        };
        return test::render_screenshot(
            *window_,
            [this] {
                const ImVec2 size = ImGui::GetIO().DisplaySize;
                panel_bg_ = ui_style().colors.panel_bg;
                window_bg_ = ui_style().colors.window_bg;
                const float w = sidebar_panel(app(), ImVec2(0, 0), size);
                pane_area(app(), ImVec2(w, 0), size);
            },
            o);
    }

    bool open_window() {
        window_ = std::make_unique<test::GlWindow>(xvfb_.display(), 1440, 880);
        return window_->get() != nullptr;
    }
    void TearDown() override {
        window_.reset();
        ViewsTest::TearDown();
    }

    test::Xvfb xvfb_{1440, 880};
    std::unique_ptr<test::GlWindow> window_;
    std::filesystem::path left_, right_;
    ImVec4 panel_bg_{}, window_bg_{};  // the style's colours of the last frame drawn
    ScopedEnvVars display_{{"DISPLAY"}};
};

TEST_F(ViewsScreenshot, BothThemesAndAllThreeViews) {
    // The fixture's fake textures would never reach OpenGL: use the real factory here.
    ui::set_texture_factory(nullptr);
    ASSERT_TRUE(open_window()) << "no OpenGL 3.3 window under Xvfb";
    struct Case {
        Theme theme;
        ViewMode mode;
        const char* file;
    };
    for (const Case c : {Case{Theme::Dark, ViewMode::List, "views_dark_details.png"},
                         Case{Theme::Light, ViewMode::List, "views_light_details.png"},
                         Case{Theme::Dark, ViewMode::Icons, "views_dark_icons.png"},
                         Case{Theme::Light, ViewMode::LargeIcons, "views_light_large_icons.png"}}) {
        SCOPED_TRACE(c.file);
        const test::Screenshot shot = render(c.theme, c.mode, c.file);
        ASSERT_GT(shot.width, 0);
        const ui::ProbeFrame& f = ui::probe_last_frame();
        // The pane background is slot 0 of the theme.
        const ui::Rgba bg0 = ui::theme_palette(c.theme == Theme::Dark)[ui::kSlotPaneBg];
        const auto px = shot.at(static_cast<float>(shot.width - 40), static_cast<float>(shot.height - 40));
        EXPECT_NEAR(px[0], bg0.r, 3);
        EXPECT_NEAR(px[1], bg0.g, 3);
        EXPECT_NEAR(px[2], bg0.b, 3);
        // Around the panes: the side panel's colour in the left pane's margins, the window's
        // in the right pane's (each pane's own fill covers the rest).
        {
            const auto* lp = f.find("pane_area/pane_left");
            const auto* rp = f.find("pane_area/pane_right");
            ASSERT_NE(lp, nullptr);
            ASSERT_NE(rp, nullptr);
            const auto rgb = [](const ImVec4& c) {
                return std::array<int, 3>{static_cast<int>(c.x * 255.0f + 0.5f), static_cast<int>(c.y * 255.0f + 0.5f),
                                          static_cast<int>(c.z * 255.0f + 0.5f)};
            };
            const std::array<int, 3> panel = rgb(panel_bg_), window = rgb(window_bg_);
            const std::array<int, 3> pane = {bg0.r, bg0.g, bg0.b};
            const float mid = lp->rect.y + lp->rect.w * 0.5f, lx = lp->rect.x, lr = lp->rect.x + lp->rect.z;
            const float rx = rp->rect.x, rr = rp->rect.x + rp->rect.z;
            struct Spot {
                const char* where;
                float x, y;
                std::array<int, 3> want;
            };
            for (const Spot& s :
                 {Spot{"left of the left pane", lx - 4, mid, panel}, Spot{"right of the left pane", lr + 3, mid, panel},
                  Spot{"above the left pane", lx + 40, lp->rect.y - 1, panel},
                  Spot{"below the left pane", lx + 40, lp->rect.y + lp->rect.w + 1, panel},
                  Spot{"inside the left pane", lx + 3, lp->rect.y + lp->rect.w - 3, pane},
                  Spot{"left of the right pane", rx - 3, mid, window},
                  Spot{"right of the right pane", rr + 4, mid, window},
                  Spot{"below the right pane", rx + 40, rp->rect.y + rp->rect.w + 1, window}}) {
                SCOPED_TRACE(s.where);
                EXPECT_EQ(shot.at(s.x, s.y), s.want);
            }
        }
        // Drawn things leave ink: tab titles, favorites, rows or cells.
        for (const char* name : {"pane_area/pane_left/tab_strip/tab:Projects/title", "sidebar/sidebar_item:docs",
                                 "pane_area/pane_right/tab_strip/tab:Downloads/title"}) {
            const auto* it = f.find(name);
            ASSERT_NE(it, nullptr) << name;
            EXPECT_GT(shot.ink(*it), 10) << name;
        }
        const std::string unit = c.mode == ViewMode::List ? "details/row:" : "grid/cell:";
        const auto* report = f.find("pane_area/pane_left/" + unit + "report.pdf");
        ASSERT_NE(report, nullptr);
        EXPECT_GT(shot.ink(*report), 30);
        EXPECT_NE(f.find("pane_area/pane_left/" + unit + "report.pdf/star"), nullptr);
        EXPECT_EQ(f.find("pane_area/pane_left/" + unit + "../star"), nullptr);  // ".." is a favorite here
    }
}

}  // namespace
}  // namespace tf::views_test
