#include "gui/gui_host.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/app.h"
#include "app/window_fit.h"
#include "app/window_state.h"
#include "gui/native_window.h"
#include "gui/screenshot.h"
#include "gui/toolkit_start.h"
#include "platform/quit_signals.h"
#include "platform/thread.h"
#include "ui/flat_fill.h"
#include "ui/fonts.h"
#include "ui/frames_owed.h"
#include "ui/helpers.h"
#include "ui/key_events.h"
#include "ui/style.h"
#include "ui/texture.h"
#include "ui/thumbnail_textures.h"
#include "ui/ui_probe.h"
#include "util/repaint.h"

namespace tf {
namespace {

std::string g_glfw_error;
std::atomic<bool> g_quit_signal{false};
// Frames still to draw after an event: the toolkit settles hover and focus changes over
// a couple of frames.
int g_frames_to_draw = 0;
std::uint64_t g_frames_drawn = 0;
std::uint64_t g_frames_shown = 0;

void on_glfw_error(int code, const char* description) {
    g_glfw_error = description != nullptr ? description : "unknown error";
    (void)code;
}

void wake_gui() { glfwPostEmptyEvent(); }

void mark_input() { g_frames_to_draw = std::max(g_frames_to_draw, 3); }

void on_key(GLFWwindow*, int key, int scancode, int action, int mods) {
    KeyEvent ev;
    ev.key = key;
    ev.scancode = scancode;
    ev.action = action == GLFW_RELEASE  ? KeyAction::Release
                : action == GLFW_REPEAT ? KeyAction::Repeat
                                        : KeyAction::Press;
    ev.mods = mods;
    if (const char* name = glfwGetKeyName(key, scancode)) ev.name = name;
    PendingInput in;
    in.key = std::move(ev);
    pending_input().push_back(std::move(in));
    mark_input();
}
void on_char(GLFWwindow*, unsigned int c) {
    PendingInput in;
    in.is_char = true;
    in.ch = static_cast<char32_t>(c);
    pending_input().push_back(in);
    mark_input();
}
void on_cursor(GLFWwindow*, double, double) { mark_input(); }
void on_button(GLFWwindow*, int, int, int) {
    PendingInput in;
    in.is_button = true;
    pending_input().push_back(in);
    mark_input();
}
void on_scroll(GLFWwindow*, double, double) { mark_input(); }
void on_focus(GLFWwindow*, int) { mark_input(); }
void on_enter(GLFWwindow*, int) { mark_input(); }
void on_refresh(GLFWwindow*) { mark_input(); }
void on_size(GLFWwindow*, int, int) { mark_input(); }

// Where the window system counts in pixels of any density (Windows), the window follows its
// monitor's content scale: every size in points takes that many pixels more (the style's
// pixels per point are the zoom times the scale), the window is made at its inner size in
// points times the scale and resized by the system when it moves to a monitor of another
// scale, and its smallest size follows. Elsewhere the window system's units are the points.
#ifdef _WIN32
constexpr bool kFollowsContentScale = true;
#else
constexpr bool kFollowsContentScale = false;
#endif

float usable_scale(float x) { return std::isfinite(x) && x > 0.0f ? x : 1.0f; }

// The content scale of the monitor a new window opens on (the primary one).
float primary_content_scale() {
    if (!kFollowsContentScale) return 1.0f;
    GLFWmonitor* mon = glfwGetPrimaryMonitor();
    if (mon == nullptr) return 1.0f;
    float x = 1.0f, y = 1.0f;
    glfwGetMonitorContentScale(mon, &x, &y);
    return usable_scale(x);
}

float window_content_scale(GLFWwindow* window) {
    if (!kFollowsContentScale) return 1.0f;
    float x = 1.0f, y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    return usable_scale(x);
}

// The smallest inner size in points, kept for a change of scale.
int g_min_width = 0, g_min_height = 0;

void apply_size_limits(GLFWwindow* window, float content_scale) {
    glfwSetWindowSizeLimits(window, static_cast<int>(std::lround(static_cast<float>(g_min_width) * content_scale)),
                            static_cast<int>(std::lround(static_cast<float>(g_min_height) * content_scale)),
                            GLFW_DONT_CARE, GLFW_DONT_CARE);
}

void on_content_scale(GLFWwindow* window, float x, float) {
    if (!kFollowsContentScale) return;
    const float scale = usable_scale(x);
    style_set_content_scale(scale);
    apply_size_limits(window, scale);
    mark_input();
}

// Frames begun so far, shown or not: the back end makes its device objects, font texture
// included, in the first one, unless they were made before it (FirstDraw).
std::uint64_t g_frames_begun = 0;

// The software renderer builds its shaders (the fragment, triangle set-up and vertex
// programs, about 10 ms) at the first draw in a new state, on the thread that draws. One
// draw of a single transparent pixel with the toolkit's program and the font texture (the
// sampling state every texture shares, see ui/texture.h) builds them on a worker that holds
// the window's GL context while this thread makes the App and the first frame's UI; the
// textures that UI makes wait for the context (ui::defer_texture_uploads). The pixel lands
// in the back buffer, which the first frame clears.
class FirstDraw {
public:
    // With the context current here and the back end's device objects made. False when no
    // thread could be made: the context stays here.
    bool start(GLFWwindow* window, int fb_width, int fb_height) {
        ImFontAtlas& fonts = *ImGui::GetIO().Fonts;
        list_ = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
        list_->_ResetForNewFrame();
        list_->PushClipRect(ImVec2(0, 0), ImVec2(1, 1));
        list_->PushTextureID(fonts.TexID);
        list_->PrimReserve(6, 4);
        list_->PrimRectUV(ImVec2(0, 0), ImVec2(1, 1), fonts.TexUvWhitePixel, fonts.TexUvWhitePixel,
                          IM_COL32(0, 0, 0, 0));
        lists_[0] = list_.get();
        data_.Valid = true;
        data_.CmdLists = lists_;
        data_.CmdListsCount = 1;
        data_.TotalIdxCount = list_->IdxBuffer.Size;
        data_.TotalVtxCount = list_->VtxBuffer.Size;
        data_.DisplayPos = ImVec2(0, 0);
        data_.DisplaySize =
            ImVec2(static_cast<float>(std::max(fb_width, 1)), static_cast<float>(std::max(fb_height, 1)));
        data_.FramebufferScale = ImVec2(1, 1);
        window_ = window;
        // The first frame's textures, and some to spare; more take the context back.
        ui::defer_texture_uploads(256, [this] { take_back(); });
        glfwMakeContextCurrent(nullptr);
        auto worker = platform::ScopedThread::start([this] {
            glfwMakeContextCurrent(window_);
            ImGui_ImplOpenGL3_RenderDrawData(&data_);
            glfwMakeContextCurrent(nullptr);
        });
        if (!worker) {
            glfwMakeContextCurrent(window);
            ui::upload_deferred_textures();
            return false;
        }
        worker_ = std::move(*worker);
        return true;
    }
    // The context is current on this thread again and the waiting textures are uploaded.
    void take_back() {
        if (!worker_) return;
        worker_->join();
        worker_.reset();
        glfwMakeContextCurrent(window_);
        ui::upload_deferred_textures();
    }

private:
    GLFWwindow* window_ = nullptr;
    std::unique_ptr<ImDrawList> list_;
    ImDrawList* lists_[1] = {};
    ImDrawData data_;
    std::optional<platform::ScopedThread> worker_;
};
FirstDraw g_first_draw;

// One frame; false when it was not shown because it drew glyphs or sizes the atlas lacks
// (the atlas is rebuilt and the frame drawn again before anything reaches the screen).
bool draw_one_frame(GLFWwindow* window, App& app, bool may_redo) {
    // The style may put another atlas in place of the current one.
    if (style_before_frame()) {
        g_first_draw.take_back();
        const bool had_texture = ui::font_texture_adopted();
        ui::forget_font_texture();
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        if (g_frames_begun > 0 || had_texture) {
            ImGui_ImplOpenGL3_CreateFontsTexture();
            ui::adopt_font_texture(*ImGui::GetIO().Fonts);
        }
    }
    ImFontAtlas& fonts = *ImGui::GetIO().Fonts;
    // Keys and characters reach the frame from the queue, a share at a time, so a press
    // and its release inside one poll still count.
    if (take_frame_input(pending_input(), frame_key_events())) mark_input();
    feed_toolkit(frame_key_events());
    // The back end makes its font texture in the first frame it begins.
    const bool font_texture_made_now = fonts.TexID == nullptr;
    ImGui_ImplOpenGL3_NewFrame();
    if (font_texture_made_now) ui::adopt_font_texture(fonts);
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ++g_frames_begun;
    set_main_window_hidden(glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE);
    app_logic_frame(app);
    app_ui_frame(app);
    const bool redo = may_redo && fonts_frame_incomplete();
    // The probe records the frame all the same; this item marks it as never shown.
    if (redo && ui::probe_enabled()) ui::probe_add("frame/not_shown", ImVec2(0, 0), ImVec2(1, 1));
    ImGui::Render();
    frame_key_events().clear();
    ++g_frames_drawn;
    if (redo) return false;
    g_first_draw.take_back();
    int fb_w = 0, fb_h = 0;
    glfwGetFramebufferSize(window, &fb_w, &fb_h);
    glViewport(0, 0, fb_w, fb_h);
    const ImVec4 bg = style_clear_color();
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Flat opaque backgrounds with nothing under them are cleared, not rasterised. Not in
    // the first frame shown: the software renderer builds a program of its own at its first
    // scissored clear (about 7 ms), more than the clears save in one frame.
    if (g_frames_shown > 0)
        ui::clear_flat_fills(ui::take_flat_fills(*ImGui::GetDrawData(), fonts.TexID, fonts.TexUvWhitePixel));
    ui::fit_texture_coordinates(*ImGui::GetDrawData());
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    maybe_take_test_screenshot(fb_w, fb_h);
    glfwSwapBuffers(window);
    ++g_frames_shown;
    mark_test_first_frame(g_frames_drawn);
    return true;
}

// A frame that drew a character or a size the atlas lacks is not shown: the next frame
// rebuilds the atlas and is drawn at once, and is shown whatever it draws. So no frame on
// screen shows a replacement box for a character the program's faces have, or a text at a
// stand-in size.
void draw_frame(GLFWwindow* window, App& app) {
    if (!draw_one_frame(window, app, true)) draw_one_frame(window, app, false);
}

// The atlas the fonts are built in; it outlives the toolkit's context (and forgetting it
// drops the atlas of every font still building).
struct AtlasOwner {
    ImFontAtlas* atlas = IM_NEW(ImFontAtlas)();
    AtlasOwner() = default;
    AtlasOwner(const AtlasOwner&) = delete;
    AtlasOwner& operator=(const AtlasOwner&) = delete;
    ~AtlasOwner() {
        fonts_forget_atlas(atlas);
        IM_DELETE(atlas);
    }
};

// The fonts the first frames draw are built on a worker while the window, its GL context
// and the toolkit's back ends are made; the App is made once they are done. That worker
// starts another building every font, let go once the first frame is shown (beside the
// window's making it slowed both), whose atlas takes their place between two frames. No
// worker when no thread could be made: the first frame builds.
std::optional<platform::ScopedThread> start_font_builds(ImFontAtlas* atlas, const WindowOptions& options) {
    FontBuildParams params = style_font_params(options.font_size, options.scale);
    params.pixels_per_point *= primary_content_scale();
    auto worker = platform::ScopedThread::start([atlas, params] {
        fonts_build_first_then_all(atlas, params, {}, EveryFontBuild::WhenReleased);
        // The pixels the back end uploads, converted here too.
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    });
    if (!worker) return std::nullopt;
    return std::move(*worker);
}

// The window at the asked size (at least the minimum, at most the screen), resizable, with
// its icon and its current GL context, and the event callbacks of the frame loop.
Result<GLFWwindow*> open_window(const WindowOptions& options) {
    float w = options.width, h = options.height;
    int screen_w = 0, screen_h = 0;  // in points
    const float primary_scale = primary_content_scale();
    if (GLFWmonitor* mon = glfwGetPrimaryMonitor()) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(mon)) {
            screen_w = static_cast<int>(static_cast<float>(mode->width) / primary_scale);
            screen_h = static_cast<int>(static_cast<float>(mode->height) / primary_scale);
        }
    }
    clamp_window_size(w, h, options.min_width, options.min_height, screen_w, screen_h);

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_DECORATED, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, kFollowsContentScale ? GLFW_TRUE : GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)),
                                          options.title.c_str(), nullptr, nullptr);
    if (window == nullptr)
        return std::unexpected(Error{g_glfw_error.empty() ? "cannot create the window" : g_glfw_error, {}});
    g_min_width = options.min_width;
    g_min_height = options.min_height;
    apply_size_limits(window, window_content_scale(window));
    install_glfw_window_fit(window);
    if (options.icon) {
        WindowIcon icon = options.icon();
        if (!icon.rgba.empty()) {
            GLFWimage img{icon.width, icon.height, icon.rgba.data()};
            glfwSetWindowIcon(window, 1, &img);
        }
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    // Our callbacks go first; the toolkit's back end chains the pointer ones after its own.
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetCursorPosCallback(window, on_cursor);
    glfwSetMouseButtonCallback(window, on_button);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetWindowFocusCallback(window, on_focus);
    glfwSetCursorEnterCallback(window, on_enter);
    glfwSetWindowRefreshCallback(window, on_refresh);
    glfwSetFramebufferSizeCallback(window, on_size);
    glfwSetWindowContentScaleCallback(window, on_content_scale);
    return window;
}

// The toolkit's context on the atlas and its back ends, the repaint wake-up, and, once the
// first fonts are built, the device objects and the font texture, with the renderer's
// shaders built on a worker beside the App and the first frame's UI (FirstDraw).
void start_toolkit(GLFWwindow* window, ImFontAtlas* atlas, std::optional<platform::ScopedThread>& fonts_worker) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext(atlas);
    style_set_content_scale(window_content_scale(window));
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of the toolkit's own survives a restart
    io.LogFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    // Keys and characters are ours alone: the back end would write key state at event
    // time, losing a press and release that fall between two frames. The frame loop
    // feeds the toolkit from the queue instead.
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    set_repaint_waker(wake_gui);
    set_job_repaint_handler([] { ui::request_job_repaint(); });

    if (!fonts_worker) return;  // the first frame builds
    fonts_worker->join();
    fonts_worker.reset();
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    ui::adopt_font_texture(*io.Fonts);
    int fb_w = 0, fb_h = 0;
    glfwGetFramebufferSize(window, &fb_w, &fb_h);
    g_first_draw.start(window, fb_w, fb_h);
}

// Frames drawn in a row only because the frame before still owed them: a window whose
// size never settles (two layouts taking turns) stops there until the next event.
constexpr int kMaxSettlingFrames = 12;

// Draws a frame while one is asked for: a few after each input (the toolkit settles hover
// and focus over them), some when a worker's or a timer's request is due, and the ones the
// frame before still owes (ui/frames_owed.h) — at once, or at the end of a delay through
// a timed request. Otherwise it waits for the next event or the earliest request.
void frame_loop(GLFWwindow* window, App& app) {
    g_frames_to_draw = 3;
    bool every_font_released = false;
    int settling = 0;
    while (!glfwWindowShouldClose(window) && !g_quit_signal) {
        const auto now = std::chrono::steady_clock::now();
        if (consume_due_repaint(now)) g_frames_to_draw = std::max(g_frames_to_draw, 2);
        if (g_frames_to_draw > 0 || !pending_input().empty()) {
            g_frames_to_draw = std::max(g_frames_to_draw - 1, 0);
            draw_frame(window, app);
            if (!every_font_released) {
                // The first frame is on screen: every font is built from now on.
                fonts_release_every_font_build();
                every_font_released = true;
            }
            const ui::FramesOwed owed = ui::take_frames_owed();
            if (owed.after) request_repaint_after(*owed.after);
            if (!owed.next || g_frames_to_draw > 0 || !pending_input().empty()) {
                settling = 0;
            } else if (settling < kMaxSettlingFrames) {
                ++settling;
                g_frames_to_draw = 1;
            }
            glfwPollEvents();
            continue;
        }
        const auto deadline = repaint_deadline();
        if (deadline == std::chrono::steady_clock::time_point::max()) {
            glfwWaitEvents();
        } else if (deadline > now) {
            glfwWaitEventsTimeout(std::chrono::duration<double>(deadline - now).count());
        }
    }
}

// The App's exit hook and its end, then the toolkit, the context and the window, in the
// reverse order of their making.
void stop(GLFWwindow* window, std::unique_ptr<App> app) {
    g_first_draw.take_back();
    app_on_exit(*app);
    toolkit_end();
    app.reset();
    write_test_frame_count(g_frames_drawn);
    set_repaint_waker(nullptr);
    ui::forget_font_texture();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    set_window_fit_host({});
    glfwDestroyWindow(window);
}

}  // namespace

void clamp_window_size(float& width, float& height, int min_w, int min_h, int screen_w, int screen_h) {
    auto fix = [](float v, int lo, int hi) {
        if (!std::isfinite(v)) v = static_cast<float>(lo);
        v = std::max(v, static_cast<float>(lo));
        if (hi > 0) v = std::min(v, static_cast<float>(std::max(hi, lo)));
        return v;
    };
    width = fix(width, min_w, screen_w);
    height = fix(height, min_h, screen_h);
}

Result<void> run_gui(const WindowOptions& options, const std::function<std::unique_ptr<App>()>& create) {
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit())
        return std::unexpected(Error{g_glfw_error.empty() ? "cannot start the window system" : g_glfw_error, {}});
    struct Terminate {
        ~Terminate() { glfwTerminate(); }
    } terminate;
    if (options.on_window_system) options.on_window_system();
    // SIGTERM and SIGINT end the program through the same path as closing the window.
    // Without a watcher they keep their default action.
    auto signals = platform::watch_quit_signals([] {
        g_quit_signal = true;
        glfwPostEmptyEvent();
    });
    AtlasOwner atlas;
    std::optional<platform::ScopedThread> fonts_worker = start_font_builds(atlas.atlas, options);
    const Result<GLFWwindow*> window = open_window(options);
    if (!window) return std::unexpected(window.error());
    start_toolkit(*window, atlas.atlas, fonts_worker);

    std::unique_ptr<App> app = create();
    app->window_handle = native_window_handle(*window);
    app->thumbnails.textures = &ui::thumbnail_texture_port();
    frame_loop(*window, *app);
    stop(*window, std::move(app));
    return {};
}

}  // namespace tf
