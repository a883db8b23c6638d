#pragma once
// Headless UI test driver: a real ImGui context with the program's real fonts and style
// (built through tf::apply_style / tf::style_before_frame), no window and no renderer.
//
//   tf::test::UiDriver ui;                    // 1440 x 880, 1/60 s per frame, Dark, 15, 1.0
//   ui.set_frame_body([&] { app_logic_frame(app); app_ui_frame(app); });
//   ui.tick();                                 // one frame: NewFrame, body, Render
//   ui.click({100, 40});                       // two frames: press there, then release
//   ui.key_press(GLFW_KEY_F5);                 // in the next frame: Press + Release events
//   ui.type_text("d\xC3\xA9j\xC3\xA0");        // characters of the next frame
//   ui.tick();
//
// Per tick: style_before_frame() (a rebuilt atlas gets its pixels taken with
// GetTexDataAsRGBA32 and a fake texture id), the queued input is put into ImGuiIO and
// into tf::frame_key_events(), then NewFrame, the body, Render, and the frame key list
// is cleared. Input calls only queue; nothing happens until the next tick.
//
// Mouse: ImGui hovers only what was laid out and visible in an earlier frame, so tick
// once before clicking something new (a window that auto-resizes is hidden in its first
// frame: tick twice).
//
// Fonts: every driver shares one font atlas (Options::share_font_atlas), built by the first
// tick that needs it; atlas_builds() counts the rebuilds made by this driver. With
// Options::staged_font_atlas the driver starts as the window host does: the first fonts in
// an atlas of its own, every font from a worker, put in place by a later tick.
//
// Keys use the window library's (GLFW) key codes, as KeyEvent does; io.KeyMap is filled
// the way ImGui's GLFW back end fills it, so ImGui's own widgets see the keys too.
// One driver at a time (ImGui has one current context); the destructor ends it.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "imgui.h"
#include "ui/fonts.h"

namespace tf::test {

// Holds a worker (UiDriver::Options::every_font_worker) until released, or until a generous
// bound, so that a test whose frame waits for the worker by mistake fails instead of hanging.
class WorkerGate {
public:
    std::function<void()> hold() const {
        return [f = released_] { (void)f.wait_for(std::chrono::seconds(30)); };  // the test checks what the worker did
    }
    void release() { go_.set_value(); }

private:
    std::promise<void> go_;
    std::shared_future<void> released_ = go_.get_future().share();
};

class UiDriver {
public:
    struct Options {
        ImVec2 display_size{1440.0f, 880.0f};
        float frame_time = 1.0f / 60.0f;
        Theme theme = Theme::Dark;
        float font_size = 15.0f;
        float scale = 1.0f;
        bool apply_style = true;  // call tf::apply_style(theme, font_size, scale) at start
        // Use the process-wide font atlas, kept between drivers (rebuilt only when the sizes
        // differ); false gives this driver an atlas of its own, built at its first tick.
        bool share_font_atlas = true;
        // Whether the frames may ask for text sizes the first font atlas lacks. When not, the
        // driver's end fails the test for every such size (a window asking for one would
        // wait for a whole rebuild when it opens).
        bool other_font_sizes_expected = false;
        // Start as the window host does: an atlas of the driver's own holding the first
        // fonts (fonts_build_first_then_all, built by the constructor), the atlas of every
        // font built on a worker and put in its place by a later tick. `every_font_worker`
        // runs on that worker before it builds (a test holds it there).
        bool staged_font_atlas = false;
        std::function<void()> every_font_worker;
        tf::EveryFontBuild every_font_start = tf::EveryFontBuild::AtOnce;
    };

    UiDriver();
    explicit UiDriver(const Options& options);
    ~UiDriver();
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    // The body run by tick() with no argument.
    void set_frame_body(std::function<void()> body);

    // One frame with the stored body / with this body.
    void tick();
    void tick(const std::function<void()>& body);
    void ticks(int count);
    // One frame with the stored body, `seconds` after the one before (a wait of the host).
    void tick_after(float seconds);

    // --- mouse (position in pixels of the display) ---
    void mouse_move(ImVec2 pos);      // stays there for the next ticks
    void mouse_down(int button = 0);  // held from the next tick on
    void mouse_up(int button = 0);
    void mouse_wheel(float y, float x = 0);  // for the next tick only
    // Moves to `pos` and runs two ticks with the stored body: pressed in the first,
    // released in the second.
    void click(ImVec2 pos, int button = 0);
    void double_click(ImVec2 pos, int button = 0);  // four ticks

    // --- keyboard (GLFW key codes, tf::kMod* bits) ---
    // Next tick: KeyEvent Press then Release in tf::frame_key_events(), the key down in
    // io.KeysDown and the modifiers held in io.KeyCtrl/...; released in the tick after.
    void key_press(int key, int mods = 0, std::string name = {});
    void key_down(int key, int mods = 0, std::string name = {});  // Press event, held
    void key_up(int key, int mods = 0);                           // Release event
    // Next tick: characters for ImGui (io.AddInputCharacter, 32-bit) and for
    // tf::frame_key_events().chars. UTF-8 text; invalid bytes are passed as U+FFFD.
    void type_text(std::string_view utf8);
    void type_chars(std::u32string_view chars);

    // The display's size from the next tick on (a window the user made smaller).
    void set_display_size(ImVec2 size) { options_.display_size = size; }

    ImGuiContext* context() const { return ctx_; }
    ImGuiIO& io() const;
    int frame_count() const { return frames_; }
    bool fonts_rebuilt_last_tick() const { return rebuilt_; }
    // Builds made on this thread (an atlas put in place by the staged worker is no build).
    int atlas_builds() const { return atlas_builds_; }
    // The staged atlas of every font took the first one's place in the last tick.
    bool every_font_atlas_arrived_last_tick() const { return arrived_; }

private:
    void apply_pending_input();
    void end_of_tick_input();

    ImGuiContext* ctx_ = nullptr;
    Options options_;
    std::function<void()> body_;
    int frames_ = 0;
    bool rebuilt_ = false;
    bool arrived_ = false;
    int atlas_builds_ = 0;
    std::unique_ptr<ImFontAtlas> staged_atlas_;
    std::vector<std::pair<int, float>> sizes_at_start_;

    struct PendingKey {
        int key;
        int mods;
        std::string name;
        enum Kind { Tap, Down, Up } kind;
    };
    std::vector<PendingKey> keys_;
    std::vector<int> release_after_tick_;
    std::u32string chars_;
    int held_mods_ = 0;
    int tap_mods_ = 0;
    float wheel_x_ = 0, wheel_y_ = 0;
};

// A driver that starts as the window host does, its worker held by `gate`.
inline UiDriver::Options staged_font_options(const WorkerGate& gate) {
    UiDriver::Options o;
    o.staged_font_atlas = true;
    o.every_font_worker = gate.hold();
    return o;
}

}  // namespace tf::test
