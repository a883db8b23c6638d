/*
 * Draws test UI with Dear ImGui into a GLFW window and hands back the last frame as pixels.
 * render_screenshot sets up its own ImGui context, style and backends, runs the caller's body once
 * per frame and copies the last frame out before it is swapped. It needs a GlWindow whose context
 * is current, and it tears down in the reverse order of setup. Screenshot then looks up and counts
 * pixels in that copy.
 */
#include "gl_screenshot.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <stb/stb_image_write.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>

#include "support/test_paths.h"
#include "ui/flat_fill.h"
#include "ui/style.h"
#include "ui/texture.h"

namespace tf::test {

std::array<int, 3> Screenshot::at(float x, float y) const {
    // Fractions are cut off, and the point must lie inside the image. With width 100, at(2.7, 1.2)
    // is pixel 102, which starts at byte 408.
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

int Screenshot::ink(const ui::ProbeItem& it, std::array<int, 3> bg) const {
    int n = 0;
    for (int y = static_cast<int>(it.rect.y); y < static_cast<int>(it.rect.y + it.rect.w) && y < height; ++y)
        for (int x = static_cast<int>(it.rect.x); x < static_cast<int>(it.rect.x + it.rect.z) && x < width; ++x) {
            const auto p = at(static_cast<float>(x), static_cast<float>(y));
            // The three channel differences are summed: a grey 20 steps away gives 60 and does not
            // count, one 21 steps away gives 63 and does.
            n += std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 60;
        }
    return n;
}

int Screenshot::ink(const ui::ProbeItem& it) const { return ink(it, at(it.rect.x + 1, it.rect.y + 1)); }

GlWindow::GlWindow(const std::string& display, int width, int height) {
    ::setenv("DISPLAY", display.c_str(), 1);
    // DISPLAY has to be set by now, since GLFW connects to the X server here. On failure window_
    // stays null, and get() shows that to the caller.
    if (!glfwInit()) return;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    window_ = glfwCreateWindow(width, height, "test", nullptr, nullptr);
    if (window_ != nullptr) glfwMakeContextCurrent(window_);
}

GlWindow::~GlWindow() {
    if (window_ != nullptr) glfwDestroyWindow(window_);
    // This ends GLFW for the whole process, other windows included, so two GlWindows must not
    // overlap in time.
    glfwTerminate();
}

Screenshot render_screenshot(const GlWindow& window, const std::function<void()>& body,
                             const ScreenshotOptions& options) {
    GLFWwindow* win = window.get();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx);
    // Without this ImGui would load and save window positions in an ini file, and one run could
    // change the next one's picture.
    ImGui::GetIO().IniFilename = nullptr;
    apply_style(options.theme, 15.0f, 1.0f);
    ImGui_ImplGlfw_InitForOpenGL(win, false);
    ImGui_ImplOpenGL3_Init("#version 330");
    Screenshot shot;
    for (int frame = 0; frame < options.frames; ++frame) {
        // The style may put another atlas in place of the current one.
        if (style_before_frame()) {
            ui::forget_font_texture();
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            // On the first frame the backend has no font texture yet and makes it in its NewFrame
            // below; later the new atlas needs one made here.
            if (frame > 0) {
                ImGui_ImplOpenGL3_CreateFontsTexture();
                ui::adopt_font_texture(*ImGui::GetIO().Fonts);
            }
        }
        ImFontAtlas& fonts = *ImGui::GetIO().Fonts;
        // Looked up before NewFrame, which fills TexID in. A texture made above is already adopted
        // and must not be adopted twice.
        const bool font_texture_made_now = fonts.TexID == nullptr;
        ImGui_ImplOpenGL3_NewFrame();
        if (font_texture_made_now) ui::adopt_font_texture(fonts);
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        body();
        ImGui::Render();
        int fb_w = 0, fb_h = 0;
        glfwGetFramebufferSize(win, &fb_w, &fb_h);
        glViewport(0, 0, fb_w, fb_h);
        const ImVec4 bg = style_clear_color();
        glClearColor(bg.x, bg.y, bg.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (options.flat_fills) {
            // The fills leave the draw data before it is rendered, and are cleared after the
            // background so that the rest lands on top.
            const std::vector<ui::FlatFill> fills =
                ui::take_flat_fills(*ImGui::GetDrawData(), fonts.TexID, fonts.TexUvWhitePixel);
            ui::clear_flat_fills(fills);
            if (options.after_flat_fills) options.after_flat_fills(static_cast<int>(fills.size()));
        }
        ui::fit_texture_coordinates(*ImGui::GetDrawData());
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // The back buffer is undefined after a swap, so the pixels are read before it.
        if (frame == options.frames - 1) {
            shot.width = fb_w;
            shot.height = fb_h;
            const std::size_t row = static_cast<std::size_t>(fb_w) * 4;
            std::vector<unsigned char> up(row * static_cast<std::size_t>(fb_h));
            glReadPixels(0, 0, fb_w, fb_h, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
            shot.rgba.resize(up.size());
            // OpenGL returns the bottom row first: of 3 rows, row 0 goes to row 2.
            for (int y = 0; y < fb_h; ++y)
                std::copy_n(up.begin() + static_cast<std::ptrdiff_t>(row) * y, row,
                            shot.rgba.begin() + static_cast<std::ptrdiff_t>(row) * (fb_h - 1 - y));
            const std::string out = tf::test::binary_dir().string() + "/tests/" + options.artefact;
            stbi_write_png(out.c_str(), fb_w, fb_h, 4, shot.rgba.data(), fb_w * 4);
        }
        glfwSwapBuffers(win);
    }
    if (options.before_shutdown) options.before_shutdown();
    ui::forget_font_texture();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    style_shutdown();
    ImGui::DestroyContext(ctx);
    ImGui::SetCurrentContext(previous);
    return shot;
}

}  // namespace tf::test
