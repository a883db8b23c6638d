/*
 * Runs whole ImGui frames with no window: tick() lets the style code settle the font atlas, loads
 * the waiting input into ImGuiIO and the frame key list, then calls NewFrame, the body and Render.
 * Mouse position and buttons are written into ImGuiIO as they are set, while keys, characters and
 * wheel turns wait in members that the next tick empties. ImGui's current context and the frame
 * key list live outside the driver, so the constructor and destructor both reset that list, and
 * entry points select the driver's context before touching ImGui.
 */
#include "ui_driver.h"

#include <GLFW/glfw3.h>

#include <cstdint>

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/fonts.h"
#include "ui/key_events.h"
#include "ui/style.h"

namespace tf::test {

namespace {

void set_glfw_key_map(ImGuiIO& io) {
    // The same table as ImGui 1.86's GLFW back end (imgui_impl_glfw.cpp).
    io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
    io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
    io.KeyMap[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
    io.KeyMap[ImGuiKey_Home] = GLFW_KEY_HOME;
    io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
    io.KeyMap[ImGuiKey_Insert] = GLFW_KEY_INSERT;
    io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
    io.KeyMap[ImGuiKey_C] = GLFW_KEY_C;
    io.KeyMap[ImGuiKey_V] = GLFW_KEY_V;
    io.KeyMap[ImGuiKey_X] = GLFW_KEY_X;
    io.KeyMap[ImGuiKey_Y] = GLFW_KEY_Y;
    io.KeyMap[ImGuiKey_Z] = GLFW_KEY_Z;
}

// Bounds for indexing KeysDown, with negative codes such as GLFW_KEY_UNKNOWN (-1) refused.
// IM_ARRAYSIZE works through sizeof, so the ImGuiIO here is never constructed.
bool valid_key(int key) { return key >= 0 && key < static_cast<int>(IM_ARRAYSIZE(ImGuiIO{}.KeysDown)); }

// The lead byte gives the length and the first bits, and each continuation byte adds six more. For
// C3 A9, 0xC3 >> 5 is 6, so the length is 2 and cp starts at 3; then (3 << 6) | 0x29 gives 0xE9.
std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        // Length 0 marks a byte that cannot start a sequence; the second test stops a sequence cut
        // short by the end of the text from being read past it.
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c >> 6) != 2) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (ok) {
            // The smallest code point allowed for each length, indexed by the length itself. C0 80
            // decodes to 0, below 0x80, and is refused as overlong, as are surrogates and values
            // above 0x10FFFF.
            static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
        }
        out.push_back(ok ? cp : U'\uFFFD');
        // After a bad sequence only one byte is skipped, so decoding resumes at the earliest
        // possible lead byte: C0 80 gives two U+FFFD.
        i += ok ? len : 1;
    }
    return out;
}

}  // namespace

UiDriver::UiDriver() : UiDriver(Options{}) {}

UiDriver::UiDriver(const Options& options) : options_(options) {
    // One atlas for every driver of the process: built once for the default sizes, rebuilt
    // only when a test asks for other sizes, so a test does not pay the font build.
    static ImFontAtlas* const shared_atlas = new ImFontAtlas();  // lives as long as the process
    if (options_.staged_font_atlas) staged_atlas_ = std::make_unique<ImFontAtlas>();
    ctx_ = ImGui::CreateContext(staged_atlas_               ? staged_atlas_.get()
                                : options_.share_font_atlas ? shared_atlas
                                                            : nullptr);
    // CreateContext makes the new context current only when there was none, so it is selected
    // explicitly.
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    // With no file names ImGui neither loads nor saves window layout, so one test's windows cannot
    // move another's.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = options_.display_size;
    io.DeltaTime = options_.frame_time;
    set_glfw_key_map(io);
    frame_key_events().clear();
    if (options_.apply_style) tf::apply_style(options_.theme, options_.font_size, options_.scale);
    if (staged_atlas_) {
        tf::fonts_build_first_then_all(staged_atlas_.get(), tf::style_font_params(options_.font_size, options_.scale),
                                       options_.every_font_worker, options_.every_font_start);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        staged_atlas_->GetTexDataAsRGBA32(&pixels, &w, &h);
        staged_atlas_->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    }
    // The sizes known before any frame has run; the destructor compares against them to find those
    // a frame added.
    for (const auto& [family, size] : tf::fonts_requested_sizes())
        sizes_at_start_.emplace_back(static_cast<int>(family), size);
}

UiDriver::~UiDriver() {
    ImGui::SetCurrentContext(ctx_);
    if (!options_.other_font_sizes_expected)
        for (const auto& [family, size] : tf::fonts_requested_sizes()) {
            const std::pair<int, float> key(static_cast<int>(family), size);
            if (std::find(sizes_at_start_.begin(), sizes_at_start_.end(), key) == sizes_at_start_.end())
                ADD_FAILURE() << "a frame asked for " << tf::font_family_name(family) << " at " << size
                              << " pt, which the first font atlas lacks";
        }
    // The context is still alive for the style shutdown. A staged atlas is a member, freed only
    // after this body, so it outlives the context that was created with it.
    frame_key_events().clear();
    tf::style_shutdown();
    ImGui::DestroyContext(ctx_);
    if (staged_atlas_) tf::fonts_forget_atlas(staged_atlas_.get());  // the other atlas goes with it
}

ImGuiIO& UiDriver::io() const {
    ImGui::SetCurrentContext(ctx_);
    return ImGui::GetIO();
}

void UiDriver::set_frame_body(std::function<void()> body) { body_ = std::move(body); }

void UiDriver::tick() { tick(body_); }

void UiDriver::ticks(int count) {
    for (int i = 0; i < count; ++i) tick();
}

// tick() copies options_.frame_time into DeltaTime, so the value is swapped for one frame and then
// put back for the later ones.
void UiDriver::tick_after(float seconds) {
    const float frame_time = options_.frame_time;
    options_.frame_time = seconds;
    tick();
    options_.frame_time = frame_time;
}

void UiDriver::tick(const std::function<void()>& body) {
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    // Taken before style_before_frame(), which may swap io.Fonts or rebuild; comparing afterwards
    // tells an atlas put in place from one built here.
    const ImFontAtlas* atlas_before = io.Fonts;
    const std::uint64_t builds_before = tf::fonts_rebuild_count();
    rebuilt_ = tf::style_before_frame();
    arrived_ = io.Fonts != atlas_before;
    // Must come before NewFrame, which needs a built atlas and locks it for the frame. Fetching
    // the pixels builds the atlas if that is still to be done; the id only has to be non-null, as
    // nothing draws with it.
    if (rebuilt_ || !io.Fonts->IsBuilt()) {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
        if (tf::fonts_rebuild_count() != builds_before) ++atlas_builds_;
    }
    io.DisplaySize = options_.display_size;
    io.DeltaTime = options_.frame_time;
    apply_pending_input();

    ImGui::NewFrame();
    if (body) body();
    ImGui::Render();
    ++frames_;
    end_of_tick_input();
}

void UiDriver::apply_pending_input() {
    ImGuiIO& io = ImGui::GetIO();
    FrameKeyEvents& events = frame_key_events();
    // Last tick's taps are released before the queue is read; done afterwards, this would undo a
    // new press of the same key.
    for (int key : release_after_tick_) io.KeysDown[key] = false;
    release_after_tick_.clear();
    tap_mods_ = 0;
    for (PendingKey& k : keys_) {
        KeyEvent ev;
        ev.key = k.key;
        ev.mods = k.mods;
        ev.name = k.name;
        switch (k.kind) {
            // Both events land in one frame, but KeysDown stays true until the next tick because
            // ImGui samples it once, in NewFrame.
            case PendingKey::Tap:
                ev.action = KeyAction::Press;
                events.keys.push_back(ev);
                ev.action = KeyAction::Release;
                events.keys.push_back(ev);
                // A code outside KeysDown still reaches the key events; only ImGui's own state
                // goes without it.
                if (valid_key(k.key)) {
                    io.KeysDown[k.key] = true;
                    release_after_tick_.push_back(k.key);
                }
                tap_mods_ |= k.mods;
                break;
            case PendingKey::Down:
                ev.action = KeyAction::Press;
                events.keys.push_back(ev);
                if (valid_key(k.key)) io.KeysDown[k.key] = true;
                held_mods_ |= k.mods;
                break;
            case PendingKey::Up:
                ev.action = KeyAction::Release;
                events.keys.push_back(ev);
                if (valid_key(k.key)) io.KeysDown[k.key] = false;
                // Held modifiers are bits, not counts: key_up must be given the same mods as
                // key_down to clear them, and one release clears a bit that two held keys share.
                held_mods_ &= ~k.mods;
                break;
        }
    }
    keys_.clear();
    const int mods = held_mods_ | tap_mods_;
    // A modifier counts as down through the mods bits or through its own key, so
    // key_down(GLFW_KEY_LEFT_CONTROL) alone sets KeyCtrl.
    io.KeyCtrl = (mods & kModCtrl) || io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
    io.KeyShift = (mods & kModShift) || io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
    io.KeyAlt = (mods & kModAlt) || io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
    io.KeySuper = (mods & kModSuper) || io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];

    for (char32_t c : chars_) {
        io.AddInputCharacter(static_cast<unsigned int>(c));
        events.chars.push_back(c);
    }
    chars_.clear();
    io.MouseWheel = wheel_y_;
    io.MouseWheelH = wheel_x_;
    wheel_x_ = wheel_y_ = 0;
}

void UiDriver::end_of_tick_input() { frame_key_events().clear(); }

void UiDriver::mouse_move(ImVec2 pos) { io().MousePos = pos; }

// ImGui tracks five mouse buttons; other numbers are ignored.
void UiDriver::mouse_down(int button) {
    if (button >= 0 && button < 5) io().MouseDown[button] = true;
}

void UiDriver::mouse_up(int button) {
    if (button >= 0 && button < 5) io().MouseDown[button] = false;
}

// Turns add up until the next tick: 1 and then 2 arrive as a single wheel value of 3.
void UiDriver::mouse_wheel(float y, float x) {
    wheel_y_ += y;
    wheel_x_ += x;
}

// The tick between press and release is needed because ImGui reads the button state once per
// frame; without it the press would never be seen.
void UiDriver::click(ImVec2 pos, int button) {
    mouse_move(pos);
    mouse_down(button);
    tick();
    mouse_up(button);
    tick();
}

// The two presses are two frames apart, about 0.033 s at the default frame time, within ImGui's
// default double-click limit of 0.30 s. A frame time of 0.2 s would put them 0.4 s apart and make
// two single clicks.
void UiDriver::double_click(ImVec2 pos, int button) {
    click(pos, button);
    click(pos, button);
}

void UiDriver::key_press(int key, int mods, std::string name) {
    keys_.push_back({key, mods, std::move(name), PendingKey::Tap});
}

void UiDriver::key_down(int key, int mods, std::string name) {
    keys_.push_back({key, mods, std::move(name), PendingKey::Down});
}

void UiDriver::key_up(int key, int mods) { keys_.push_back({key, mods, {}, PendingKey::Up}); }

void UiDriver::type_text(std::string_view utf8) { chars_ += decode_utf8(utf8); }

void UiDriver::type_chars(std::u32string_view chars) { chars_ += chars; }

}  // namespace tf::test
