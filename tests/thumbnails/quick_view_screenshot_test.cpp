// The quick view drawn through OpenGL under a private X server, over the pane area: a
// picture in the dark theme and a text in the light theme. The screenshots are kept as
// test artefacts (build/tests/quick_view_*.png) and checked against the probe of the same
// frame: the picture's pixels carry the image's colour, the text leaves ink.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <memory>

#include "app/actions/view_entry.h"
#include "support/gl_screenshot.h"
#include "support/image_fixtures.h"
#include "support/xvfb.h"
#include "thumbnails/preview_state.h"
#include "thumbnails/quick_view_window.h"
#include "ui/thumbnail_textures.h"
#include "views/views_support.h"

namespace tf::views_test {
namespace {

class QuickViewScreenshot : public ViewsTest {
protected:
    void SetUp() override {
        ViewsTest::SetUp();
        folder_ = mkdir("Pictures");
        write_file(folder_ / "sunset.png", test::png_bytes(test::Pixels::solid(320, 200, 230, 120, 30)));
        std::string text;
        for (int i = 1; i <= 40; ++i)
            text += "Line " + std::to_string(i) + ": the quick view shows text files read-only, as they are.\n";
        write_file(folder_ / "notes.txt", text);
        make_app(folder_, folder_);
        // Real textures: the loader runs at once and the frame makes the texture.
        ui::set_texture_factory(nullptr);
        app().thumbnails.textures = &ui::thumbnail_texture_port();
        app().thumbnails.textures_generation = ui::texture_generation();
        app().thumbnails.start_loader = [](std::function<void()> body) {
            body();
            return true;
        };
    }
    void TearDown() override {
        window_.reset();
        ViewsTest::TearDown();
    }

    test::Screenshot shoot(std::string_view name, Theme theme, const char* artefact) {
        Tab& tab = left_tab();
        for (std::size_t i = 0; i < tab.entries.size(); ++i)
            if (tab.entries[i].name == name) tab.cursor = i;
        test::ScreenshotOptions o;
        o.theme = theme;
        o.artefact = artefact;
        o.before_shutdown = [this] {
            app().preview.reset();  // its texture goes while the GL context is there
            ui::icon_cache_clear(true);
            app().icon_cache = IconCache{};
        };
        bool opened = false;
        return test::render_screenshot(
            *window_,
            [this, &opened] {
                if (!opened) {
                    view_entry(app());
                    opened = true;
                }
                if (app().preview) (void)collect_preview_picture(*app().preview);  // the view draws what it holds
                const ImVec2 size = ImGui::GetIO().DisplaySize;
                pane_area(app(), ImVec2(0, 0), size);
                ImGui::SetNextWindowPos(ImVec2(300, 160), ImGuiCond_Always);
                quick_view_window_step(app());
            },
            o);
    }
    bool open_window() {
        window_ = std::make_unique<test::GlWindow>(xvfb_.display(), 1200, 800);
        return window_->get() != nullptr;
    }

    test::Xvfb xvfb_{1200, 800};
    std::unique_ptr<test::GlWindow> window_;
    std::filesystem::path folder_;
    ScopedEnvVars display_{{"DISPLAY"}};
};

TEST_F(QuickViewScreenshot, PictureAndText) {
    ASSERT_TRUE(open_window()) << "no OpenGL 3.3 window under Xvfb";
    {
        const test::Screenshot shot = shoot("sunset.png", Theme::Dark, "quick_view_dark_picture.png");
        ASSERT_GT(shot.width, 0);
        const ui::ProbeFrame& f = ui::probe_last_frame();
        const auto* picture = f.find("quick_view_window/picture");
        ASSERT_NE(picture, nullptr);
        const auto c = picture->center();
        const auto px = shot.at(c.x, c.y);
        EXPECT_NEAR(px[0], 230, 4);
        EXPECT_NEAR(px[1], 120, 4);
        EXPECT_NEAR(px[2], 30, 4);
        for (const char* name : {"quick_view_window/name", "quick_view_window/size", "quick_view_window/close"}) {
            const auto* it = f.find(name);
            ASSERT_NE(it, nullptr) << name;
            EXPECT_GT(shot.ink(*it), 10) << name;
        }
    }
    {
        const test::Screenshot shot = shoot("notes.txt", Theme::Light, "quick_view_light_text.png");
        ASSERT_GT(shot.width, 0);
        const ui::ProbeFrame& f = ui::probe_last_frame();
        for (const char* name : {"quick_view_window/text_area:quick_view_text", "quick_view_window/button:Edit",
                                 "quick_view_window/name"}) {
            const auto* it = f.find(name);
            ASSERT_NE(it, nullptr) << name;
            EXPECT_GT(shot.ink(*it), 50) << name;
        }
    }
}

}  // namespace
}  // namespace tf::views_test
