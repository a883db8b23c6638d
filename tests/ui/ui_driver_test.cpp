// The headless driver itself: frames, mouse, keys through the per-frame key list, text.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "support/ui_driver.h"
#include "ui/key_events.h"
#include "ui/style.h"

namespace tf {
namespace {

using test::UiDriver;

TEST(UiDriver, FixedDisplayAndFrameTime) {
    UiDriver ui;
    ui.ticks(3);
    EXPECT_EQ(ui.frame_count(), 3);
    EXPECT_FLOAT_EQ(ImGui::GetIO().DisplaySize.x, 1440);
    EXPECT_FLOAT_EQ(ImGui::GetIO().DisplaySize.y, 880);
    // Each tick advances the clock by a sixtieth of a second, so three give 0.05.
    EXPECT_NEAR(ImGui::GetTime(), 3.0 / 60.0, 1e-6);
    // Zero is valid too: drivers share a font atlas unless told otherwise, and an earlier test may
    // have built it already.
    EXPECT_LE(ui.atlas_builds(), 1);
    EXPECT_NE(ImGui::GetIO().Fonts->TexID, nullptr);
    EXPECT_NE(ImGui::GetDrawData(), nullptr);
}

TEST(UiDriver, ClickAButton) {
    UiDriver ui;
    int clicks = 0;
    ImVec2 centre;
    ui.set_frame_body([&] {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
        if (ImGui::Button("Press me")) ++clicks;
        // GetItemRectMin and GetItemRectMax describe the last item submitted, so they must be read
        // straight after the button.
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        centre = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
        ImGui::End();
    });
    ui.ticks(2);  // the auto-resized window is hidden in its first frame
    ui.click(centre);
    EXPECT_EQ(clicks, 1);
    ui.click(ImVec2(5, 5));  // outside
    EXPECT_EQ(clicks, 1);
}

TEST(UiDriver, KeyPressReachesTheFrameListAndImGui) {
    UiDriver ui;
    ui.tick();
    ui.key_press(GLFW_KEY_F5, kModCtrl, "F5");
    // The events are copied out inside the tick, because the list is emptied once the tick is
    // over.
    std::vector<KeyEvent> seen;
    bool imgui_pressed = false, ctrl = false;
    ui.tick([&] {
        seen = frame_key_events().keys;
        imgui_pressed = ImGui::IsKeyPressed(GLFW_KEY_F5);
        ctrl = ImGui::GetIO().KeyCtrl;
    });
    // One key_press puts both the press and the release into the same frame's list, while ImGui
    // still sees the key as down during that frame and as up in the next.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].key, GLFW_KEY_F5);
    EXPECT_EQ(seen[0].action, KeyAction::Press);
    EXPECT_EQ(seen[0].mods, kModCtrl);
    EXPECT_EQ(seen[0].name, "F5");
    EXPECT_EQ(seen[1].action, KeyAction::Release);
    EXPECT_TRUE(imgui_pressed);
    EXPECT_TRUE(ctrl);
    // Cleared after the tick; the key is released in the next one.
    EXPECT_TRUE(frame_key_events().keys.empty());
    // Starts as true so that the check below fails if the frame body never runs.
    bool down = true;
    ui.tick([&] {
        down = ImGui::IsKeyDown(GLFW_KEY_F5) || ImGui::GetIO().KeyCtrl;
        EXPECT_TRUE(frame_key_events().keys.empty());
    });
    EXPECT_FALSE(down);
}

TEST(UiDriver, HeldKeys) {
    UiDriver ui;
    ui.key_down(GLFW_KEY_LEFT_SHIFT, kModShift);
    ui.tick();
    bool shift = false;
    // Read in the second tick after key_down: a held key has to stay down without a new event.
    ui.tick([&] { shift = ImGui::GetIO().KeyShift; });
    EXPECT_TRUE(shift);
    ui.key_up(GLFW_KEY_LEFT_SHIFT, kModShift);
    std::size_t events = 0;
    ui.tick([&] {
        shift = ImGui::GetIO().KeyShift;
        events = frame_key_events().keys.size();
    });
    EXPECT_FALSE(shift);
    // Only the release is listed, as the press belonged to an earlier tick.
    EXPECT_EQ(events, 1u);
}

TEST(UiDriver, InvalidUtf8BecomesReplacementCharacters) {
    UiDriver ui;
    // The literal is split because "b" is a hex digit and would be read as part of the \xFF
    // escape. 0xFF never occurs in UTF-8, and 0xC3 starts a two-byte sequence that the string's
    // end cuts off; each gives one U+FFFD.
    ui.type_text(
        "a\xFF"
        "b\xC3");
    std::vector<char32_t> chars;
    ui.tick([&] { chars = frame_key_events().chars; });
    EXPECT_EQ(chars, (std::vector<char32_t>{U'a', 0xFFFD, U'b', 0xFFFD}));
}

TEST(UiDriver, DriversOneAfterAnother) {
    // Going back to Light after Dark shows that a driver does not inherit the theme of the one
    // before it.
    for (Theme t : {Theme::Light, Theme::Dark, Theme::Light}) {
        UiDriver::Options o;
        o.theme = t;
        UiDriver ui(o);
        ui.tick();
        EXPECT_EQ(style_is_dark(), t == Theme::Dark);
        EXPECT_EQ(ImGui::GetIO().FontDefault, font_for(TextStyle::Body));
        EXPECT_FLOAT_EQ(ImGui::GetIO().FontDefault->FontSize, 15);
    }
}

TEST(UiDriver, OwnAtlasIsBuiltAndForgotten) {
    // The first pass expects the emoji to be missing, which must not depend on what earlier tests
    // drew.
    fonts_reset();
    for (int i = 0; i < 2; ++i) {
        UiDriver::Options o;
        o.share_font_atlas = false;
        UiDriver ui(o);
        ui.tick();
        EXPECT_EQ(ui.atlas_builds(), 1);
        EXPECT_EQ(ImGui::GetIO().FontDefault, font_for(TextStyle::Body));
        // An emoji drawn in the first atlas is added at its next build and kept by the
        // second atlas's first build.
        EXPECT_EQ(font_for(TextStyle::Body)->FindGlyphNoFallback(0x1F600) != nullptr, i == 1);
        ui.tick([] {
            ImGui::Begin("w");
            // The four bytes are U+1F600 in UTF-8, the glyph looked up before and after.
            fonts_note_widget_text("\xF0\x9F\x98\x80");
            ImGui::End();
        });
        ui.tick();
        // In the first pass the noted emoji forces a second build. In the second pass the glyph is
        // there from the first build, so noting it again changes nothing and the count stays at 1.
        EXPECT_EQ(ui.atlas_builds(), i == 0 ? 2 : 1);
        EXPECT_NE(font_for(TextStyle::Body)->FindGlyphNoFallback(0x1F600), nullptr);
    }
    // Back on the shared atlas: rebuilt (its fonts were replaced), then valid again.
    UiDriver ui;
    ui.tick();
    EXPECT_EQ(ImGui::GetIO().FontDefault, font_for(TextStyle::Body));
}

}  // namespace
}  // namespace tf
