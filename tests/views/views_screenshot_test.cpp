// The pane views drawn through OpenGL under a private X server: the sidebar and both panes
// over a fixture folder, in the details view and the two icon grids, in both themes. The
// screenshots are kept as test artefacts (build/tests/views_*.png) and the probe of the
// same frame is checked against the pixels.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <vector>

#include "app/style.h"
#include "pane/navigation.h"
#include "support/xvfb.h"
#include "views/views_support.h"

namespace tf::views_test {
namespace {

struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // rows top to bottom
    std::array<int, 3> at(float x, float y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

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

    // Draws `frames` frames with the theme and the view mode; returns the last one.
    Shot render(Theme theme, ViewMode mode, const char* artefact) {
        app().config.view_mode = mode;
        ImGuiContext* ctx = ImGui::CreateContext();
        ImGui::SetCurrentContext(ctx);
        ImGui::GetIO().IniFilename = nullptr;
        apply_style(theme, 15.0f, 1.0f);
        ImGui_ImplGlfw_InitForOpenGL(window_, false);
        ImGui_ImplOpenGL3_Init("#version 330");
        Shot shot;
        for (int frame = 0; frame < 6; ++frame) {
            if (style_before_frame()) {
                ImGui_ImplOpenGL3_DestroyFontsTexture();
                if (frame > 0) ImGui_ImplOpenGL3_CreateFontsTexture();
            }
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            const ImVec2 size = ImGui::GetIO().DisplaySize;
            const float w = sidebar_panel(app(), ImVec2(0, 0), size);
            pane_area(app(), ImVec2(w, 0), size);
            ImGui::Render();
            int fb_w = 0, fb_h = 0;
            glfwGetFramebufferSize(window_, &fb_w, &fb_h);
            glViewport(0, 0, fb_w, fb_h);
            const ImVec4 bg = style_clear_color();
            glClearColor(bg.x, bg.y, bg.z, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            if (frame == 5) {
                shot.width = fb_w;
                shot.height = fb_h;
                std::vector<unsigned char> up(static_cast<std::size_t>(fb_w) * fb_h * 4);
                glReadPixels(0, 0, fb_w, fb_h, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
                shot.rgba.resize(up.size());
                for (int y = 0; y < fb_h; ++y)
                    std::copy_n(up.begin() + static_cast<std::ptrdiff_t>(y) * fb_w * 4, fb_w * 4,
                                shot.rgba.begin() + static_cast<std::ptrdiff_t>(fb_h - 1 - y) * fb_w * 4);
                const std::string out = std::string(TF_BINARY_DIR) + "/tests/" + artefact;
                stbi_write_png(out.c_str(), fb_w, fb_h, 4, shot.rgba.data(), fb_w * 4);
            }
            glfwSwapBuffers(window_);
        }
        ui::icon_cache_clear(true);
        app().icon_cache = IconCache{};  // its textures die with the GL context's use here
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        style_shutdown();
        ImGui::DestroyContext(ctx);
        return shot;
    }

    bool open_window() {
        ::setenv("DISPLAY", xvfb_.display().c_str(), 1);
        if (!glfwInit()) return false;
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        window_ = glfwCreateWindow(1440, 880, "views", nullptr, nullptr);
        if (window_ == nullptr) return false;
        glfwMakeContextCurrent(window_);
        return true;
    }
    void TearDown() override {
        if (window_ != nullptr) glfwDestroyWindow(window_);
        glfwTerminate();
        ViewsTest::TearDown();
    }

    // Pixels of the probe item's rectangle that differ from the colour at its top-left.
    static int ink(const Shot& s, const ui::ProbeItem& it) {
        const auto bg = s.at(it.rect.x + 1, it.rect.y + 1);
        int n = 0;
        for (int y = static_cast<int>(it.rect.y); y < static_cast<int>(it.rect.y + it.rect.w) && y < s.height; ++y)
            for (int x = static_cast<int>(it.rect.x); x < static_cast<int>(it.rect.x + it.rect.z) && x < s.width; ++x) {
                const auto p = s.at(static_cast<float>(x), static_cast<float>(y));
                n += std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 60;
            }
        return n;
    }

    test::Xvfb xvfb_{1440, 880};
    GLFWwindow* window_ = nullptr;
    std::filesystem::path left_, right_;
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
        const Shot shot = render(c.theme, c.mode, c.file);
        ASSERT_GT(shot.width, 0);
        const ui::ProbeFrame& f = ui::probe_last_frame();
        // The pane background is slot 0 of the theme.
        const ui::Rgba bg0 = ui::theme_palette(c.theme == Theme::Dark)[ui::kSlotPaneBg];
        const auto px = shot.at(static_cast<float>(shot.width - 40), static_cast<float>(shot.height - 40));
        EXPECT_NEAR(px[0], bg0.r, 3);
        EXPECT_NEAR(px[1], bg0.g, 3);
        EXPECT_NEAR(px[2], bg0.b, 3);
        // Drawn things leave ink: tab titles, favorites, rows or cells.
        for (const char* name : {"pane_area/pane_left/tab_strip/tab:Projects/title", "sidebar/sidebar_item:docs",
                                 "pane_area/pane_right/tab_strip/tab:Downloads/title"}) {
            const auto* it = f.find(name);
            ASSERT_NE(it, nullptr) << name;
            EXPECT_GT(ink(shot, *it), 10) << name;
        }
        const std::string unit = c.mode == ViewMode::List ? "details/row:" : "grid/cell:";
        const auto* report = f.find("pane_area/pane_left/" + unit + "report.pdf");
        ASSERT_NE(report, nullptr);
        EXPECT_GT(ink(shot, *report), 30);
        EXPECT_NE(f.find("pane_area/pane_left/" + unit + "report.pdf/star"), nullptr);
        EXPECT_EQ(f.find("pane_area/pane_left/" + unit + "../star"), nullptr);  // ".." is a favorite here
    }
}

}  // namespace
}  // namespace tf::views_test
