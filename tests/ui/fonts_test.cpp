// Font families, text sizes and glyph coverage, on the real atlas.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "ui/fonts.h"
#include "ui/style.h"
#include "support/ui_driver.h"

namespace tf {
namespace {

using test::UiDriver;

float drawn_size(const ImFont* f) { return f->FontSize * f->Scale; }

TEST(TextSizes, FromFontSize) {
    const TextSizes s = text_sizes(15.0f);
    EXPECT_FLOAT_EQ(s.small, 12);
    EXPECT_FLOAT_EQ(s.body, 15);
    EXPECT_FLOAT_EQ(s.monospace, 14);
    EXPECT_FLOAT_EQ(s.button, 15);
    EXPECT_FLOAT_EQ(s.heading, 20);
    EXPECT_FLOAT_EQ(text_sizes(11.0f).small, 9);  // not 8
    EXPECT_FLOAT_EQ(text_sizes(11.0f).monospace, 10);
    // Sizes never reach zero; a non-finite size counts as the default.
    const TextSizes tiny = text_sizes(0.5f);
    EXPECT_FLOAT_EQ(tiny.small, 9);
    EXPECT_FLOAT_EQ(tiny.body, 1);
    EXPECT_FLOAT_EQ(tiny.monospace, 1);
    EXPECT_FLOAT_EQ(tiny.heading, 5.5f);
    EXPECT_FLOAT_EQ(text_sizes(-40.0f).body, 1);
    EXPECT_FLOAT_EQ(text_sizes(NAN).body, 15);
}

TEST(Fonts, TextStylesAreBuiltAtTheirSizes) {
    UiDriver ui;
    ui.tick();
    EXPECT_FLOAT_EQ(drawn_size(font_for(TextStyle::Small)), 12);
    EXPECT_FLOAT_EQ(drawn_size(font_for(TextStyle::Body)), 15);
    EXPECT_FLOAT_EQ(drawn_size(font_for(TextStyle::Monospace)), 14);
    EXPECT_FLOAT_EQ(drawn_size(font_for(TextStyle::Button)), 15);
    EXPECT_FLOAT_EQ(drawn_size(font_for(TextStyle::Heading)), 20);
    EXPECT_EQ(ImGui::GetIO().FontDefault, font_for(TextStyle::Body));
    EXPECT_NE(font_for(TextStyle::Monospace), font_for(TextStyle::Body));
    // Geist Mono is monospaced, Geist is not.
    const ImFont* mono = font_for(TextStyle::Monospace);
    EXPECT_FLOAT_EQ(mono->FindGlyph('i')->AdvanceX, mono->FindGlyph('W')->AdvanceX);
    const ImFont* body = font_for(TextStyle::Body);
    EXPECT_LT(body->FindGlyph('i')->AdvanceX, body->FindGlyph('W')->AdvanceX);
}

TEST(Fonts, SmallSizeForFontSize11) {
    UiDriver::Options o;
    o.font_size = 11;
    UiDriver ui(o);
    ui.tick();
    EXPECT_FLOAT_EQ(drawn_size(font_for(TextStyle::Small)), 9);
    EXPECT_FLOAT_EQ(drawn_size(font_for(TextStyle::Heading)), 16);
}

TEST(Fonts, EmojiAndFallbackGlyphsAreInTheMergedFonts) {
    ASSERT_FALSE(dejavu_sans_path().empty()) << "fonts-dejavu-core is not installed";
    ASSERT_FALSE(emoji_face_path().empty()) << "no emoji face (fonts-symbola / fonts-noto-color-emoji)";
    UiDriver ui;
    ui.tick();
    for (TextStyle s : {TextStyle::Small, TextStyle::Body, TextStyle::Monospace, TextStyle::Heading}) {
        const ImFont* f = font_for(s);
        SCOPED_TRACE(static_cast<int>(s));
        EXPECT_NE(f->FindGlyphNoFallback(0x1F600), nullptr);  // grinning face, emoji face
        EXPECT_NE(f->FindGlyphNoFallback(0x26A0), nullptr);   // warning sign
        EXPECT_NE(f->FindGlyphNoFallback(0xFFFD), nullptr);   // replacement character
        EXPECT_NE(f->FindGlyphNoFallback(0x03A9), nullptr);   // Greek capital omega
        EXPECT_NE(f->FindGlyphNoFallback(0x0416), nullptr);   // Cyrillic Zhe
        EXPECT_NE(f->FindGlyphNoFallback(0x2212), nullptr);   // minus sign
        EXPECT_NE(f->FindGlyphNoFallback(0x00A0), nullptr);   // no-break space
        EXPECT_NE(f->FindGlyphNoFallback(0x2192), nullptr);   // rightwards arrow
        EXPECT_NE(f->FindGlyphNoFallback(0x2026), nullptr);   // ellipsis
        EXPECT_NE(f->FindGlyphNoFallback(0x0151), nullptr);   // o with double acute (Ext A)
        EXPECT_NE(f->FindGlyphNoFallback(0x01A1), nullptr);   // o with horn (Ext B)
        // Emoji sequences draw no boxes for their invisible parts.
        const ImFontGlyph* vs16 = f->FindGlyphNoFallback(0xFE0F);
        ASSERT_NE(vs16, nullptr);
        EXPECT_FALSE(vs16->Visible);
        EXPECT_FLOAT_EQ(vs16->AdvanceX, 0);
        EXPECT_EQ(f->FallbackChar, 0xFFFD);
    }
    // The emoji glyph is about the size of the text, not the 109 px of a colour strike.
    const ImFontGlyph* g = font_for(TextStyle::Body)->FindGlyphNoFallback(0x1F600);
    EXPECT_GT(g->Y1 - g->Y0, 6);
    EXPECT_LT(g->Y1 - g->Y0, 30);
}

TEST(Fonts, NamedFamilies) {
    UiDriver ui;
    ui.tick();
    EXPECT_STREQ(font_family_name(FontFamily::SansMedium), "GeistSans-Medium");
    EXPECT_STREQ(font_family_name(FontFamily::SansSemiBold), "GeistSans-SemiBold");
    EXPECT_STREQ(font_family_name(FontFamily::MonoMedium), "GeistMono-Medium");
    const int before = ui.atlas_builds();
    for (int f = 0; f < kFontFamilyCount; ++f)
        for (int s = 0; s < kTextStyleCount; ++s) {
            ImFont* font = named_font(static_cast<FontFamily>(f), static_cast<TextStyle>(s));
            ASSERT_NE(font, nullptr);
            EXPECT_FLOAT_EQ(drawn_size(font), text_sizes(15).of(static_cast<TextStyle>(s)));
        }
    // Every family at every text-style size is prebuilt: no rebuild.
    ui.tick();
    EXPECT_EQ(ui.atlas_builds(), before);
    EXPECT_NE(named_font(FontFamily::SansSemiBold, TextStyle::Heading), font_for(TextStyle::Heading));
    EXPECT_EQ(named_font(FontFamily::Proportional, TextStyle::Heading), font_for(TextStyle::Heading));
    // A Medium weight draws wider strokes than Regular: its glyphs differ.
    EXPECT_NE(named_font(FontFamily::MonoMedium, TextStyle::Monospace), font_for(TextStyle::Monospace));
    // Named families keep the fallbacks, so an emoji in a path is drawn.
    EXPECT_NE(named_font(FontFamily::MonoMedium, TextStyle::Monospace)->FindGlyphNoFallback(0x1F600), nullptr);
}

TEST(Fonts, OtherSizesAreBuiltAtTheNextFrame) {
    UiDriver ui;
    ui.tick();
    ImFont* nearest = nullptr;
    ui.tick([&] { nearest = named_font(FontFamily::SansSemiBold, 17.0f); });
    ASSERT_NE(nearest, nullptr);
    EXPECT_FLOAT_EQ(drawn_size(nearest), 15);  // nearest built size meanwhile
    ui.tick();
    EXPECT_TRUE(ui.fonts_rebuilt_last_tick());
    EXPECT_FLOAT_EQ(drawn_size(named_font(FontFamily::SansSemiBold, 17.0f)), 17);
    ui.tick();
    EXPECT_FALSE(ui.fonts_rebuilt_last_tick());
}

TEST(Fonts, ZoomBuildsLargerPixelsAndExtremeSizesStayBounded) {
    UiDriver::Options o;
    o.scale = 1.25f;
    UiDriver ui(o);
    ui.tick();
    EXPECT_NEAR(drawn_size(font_for(TextStyle::Body)), 18.75f, 1e-4);
    EXPECT_NEAR(ImGui::GetFontSize(), 18.75f, 1e-4);
    // A huge font size at the largest zoom: the atlas stays of a size a GPU takes.
    apply_style(Theme::Dark, 300.0f, 2.0f);
    ui.tick();
    EXPECT_TRUE(ui.fonts_rebuilt_last_tick());
    EXPECT_NEAR(drawn_size(font_for(TextStyle::Body)), 600.0f, 0.01);
    EXPECT_LE(ImGui::GetIO().Fonts->TexWidth, 4096);
    EXPECT_LE(ImGui::GetIO().Fonts->TexHeight, 4096);
}

TEST(Fonts, AtlasSizeAndBuildTime) {
    for (float scale : {1.0f, 2.0f}) {
        UiDriver::Options o;
        o.scale = scale;
        o.share_font_atlas = false;
        UiDriver ui(o);
        const auto t0 = std::chrono::steady_clock::now();
        ui.tick();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        std::printf("scale %.1f: atlas %d x %d, %d fonts, %.0f ms, emoji face %s (%s)\n", scale,
                    atlas->TexWidth, atlas->TexHeight, atlas->Fonts.Size, ms, emoji_face_path().c_str(),
                    emoji_face_is_color() ? "colour" : "monochrome");
        EXPECT_LE(static_cast<double>(atlas->TexWidth) * atlas->TexHeight, 4096.0 * 4096.0);
    }
}

}  // namespace
}  // namespace tf
