// A name holding an emoji (U+1F600), Greek and CJK survives a round trip through an ImGui
// text field unchanged: needs ImGui built with 32-bit characters (IMGUI_USE_WCHAR32).
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cstring>
#include <string>

#include "support/ui_driver.h"
#include "ui/fonts.h"
#include "ui/key_events.h"
#include "ui/text_field.h"

namespace tf {
namespace {

using test::UiDriver;

// "Photo 😀 Ωμέγα 日本.txt"
const std::string kName =
    "Photo \xF0\x9F\x98\x80 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE6\x97\xA5\xE6\x9C\xAC.txt";

struct Field {
    char buf[256] = {};
    ImVec2 min, max;
    bool active = false;
    void frame() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 200));
        ImGui::Begin("field", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::InputText("##name", buf, sizeof buf);
        min = ImGui::GetItemRectMin();
        max = ImGui::GetItemRectMax();
        active = ImGui::IsItemActive();
        ImGui::End();
    }
    ImVec2 centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
};

TEST(EmojiRoundTrip, WideCharactersAre32Bit) {
    static_assert(sizeof(ImWchar) == 4, "ImGui must be built with IMGUI_USE_WCHAR32");
}

TEST(EmojiRoundTrip, SetTextSurvivesFramesAndEditing) {
    UiDriver ui;
    Field f;
    std::memcpy(f.buf, kName.data(), kName.size());
    ui.set_frame_body([&] { f.frame(); });
    ui.ticks(3);
    EXPECT_EQ(std::string(f.buf), kName);
    // Edit it: the field converts the whole text to wide characters and back.
    ui.click(f.centre());
    ASSERT_TRUE(f.active);
    ui.key_press(GLFW_KEY_END);
    ui.tick();
    ui.type_text("!");
    ui.ticks(2);
    EXPECT_EQ(std::string(f.buf), kName + "!");
    ui.key_press(GLFW_KEY_BACKSPACE);
    ui.ticks(2);
    EXPECT_EQ(std::string(f.buf), kName);
    // Leave the field; the text stays byte for byte.
    ui.key_press(GLFW_KEY_ENTER);
    ui.ticks(3);
    EXPECT_EQ(std::string(f.buf), kName);
}

TEST(EmojiRoundTrip, TypedTextSurvives) {
    UiDriver ui;
    Field f;
    ui.set_frame_body([&] { f.frame(); });
    ui.tick();
    ui.click(f.centre());
    ASSERT_TRUE(f.active);
    std::u32string seen;
    ui.type_text(kName);
    ui.tick([&] {
        seen = std::u32string(frame_key_events().chars.begin(), frame_key_events().chars.end());
        f.frame();
    });
    EXPECT_EQ(seen, U"Photo \U0001F600 \u03A9\u03BC\u03AD\u03B3\u03B1 \u65E5\u672C.txt");
    ui.ticks(2);
    EXPECT_EQ(std::string(f.buf), kName);
    ASSERT_EQ(std::strlen(f.buf), kName.size());
    EXPECT_EQ(std::memcmp(f.buf, kName.data(), kName.size()), 0);
    // Typed as 32-bit characters directly.
    ui.key_press(GLFW_KEY_A, kModCtrl);  // select all, then replace
    ui.tick();
    ui.type_chars(U"\U0001F600");
    ui.ticks(2);
    EXPECT_EQ(std::string(f.buf), "\xF0\x9F\x98\x80");
}

TEST(EmojiRoundTrip, EmojiIsDrawnWithAGlyphNotTheFallback) {
    fonts_reset();  // no character seen before
    UiDriver ui;
    // Typed into the program's text field: the field's text is looked at, the frame that
    // drew it is marked as not to be shown, and the next build has the glyph.
    std::string text;
    ImVec2 min, max;
    bool incomplete_after_typing = false;
    ui.set_frame_body([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 200));
        ImGui::Begin("field", nullptr, ImGuiWindowFlags_NoDecoration);
        const ui::TextFieldResult r = ui::text_field("name", text, {});
        min = r.response.min;
        max = r.response.max;
        ImGui::End();
    });
    ui.tick();
    ui.click(ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2));
    ui.type_chars(U"\U0001F600");
    ui.tick();
    incomplete_after_typing = fonts_frame_incomplete();
    ui.ticks(2);
    EXPECT_EQ(text, "\xF0\x9F\x98\x80");
    EXPECT_TRUE(incomplete_after_typing);
    EXPECT_FALSE(fonts_frame_incomplete());
    const ImFont* font = ImGui::GetIO().FontDefault;
    ASSERT_NE(font, nullptr);
    const ImFontGlyph* g = font->FindGlyph(0x1F600);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g, font->FallbackGlyph);
    EXPECT_EQ(g->Codepoint, 0x1F600u);
    EXPECT_TRUE(g->Visible);
}

}  // namespace
}  // namespace tf
