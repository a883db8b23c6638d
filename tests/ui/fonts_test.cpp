// Font families, text sizes and glyph coverage, on the real atlas.
#include <gtest/gtest.h>

#include <atomic>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "imgui_internal.h"
#include "platform/font_faces.h"
#include "platform/thread.h"
#include "support/test_paths.h"
#include "support/ui_driver.h"
#include "ui/draw.h"
#include "ui/fonts.h"
#include "ui/style.h"
#include "util/path_utf8.h"
#include "util/repaint.h"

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

// Draws `text` in every text style, one line each.
void draw_in_every_style(std::string_view text) {
    ImGui::Begin("w");
    for (TextStyle s : {TextStyle::Small, TextStyle::Body, TextStyle::Monospace, TextStyle::Heading}) {
        ui::Font f = ui::Font::body();
        f.font = font_for(s);
        ui::draw_text(ImGui::GetWindowDrawList(), f, ImGui::GetCursorScreenPos(), ui::Rgba{}, text, "");
    }
    ImGui::End();
}

void draw_in_every_style_latin() { draw_in_every_style("plain.txt"); }

bool atlas_has_face(const char* face_name) {
    for (const ImFontConfig& c : ImGui::GetIO().Fonts->ConfigData)
        if (std::string_view(c.Name).find(face_name) != std::string_view::npos) return true;
    return false;
}

// The first atlas holds the start characters; the other base and emoji characters are in
// every font of the build that follows the first frame drawing them, and that frame says
// it is not to be shown.
TEST(Fonts, EmojiAndFallbackGlyphsAreInTheMergedFonts) {
    ASSERT_FALSE(dejavu_sans_path().empty()) << "fonts-dejavu-core is not installed";
    fonts_reset();
    UiDriver::Options o;
    o.share_font_atlas = false;
    UiDriver ui(o);
    ui.tick([] { draw_in_every_style("plain.txt \xE2\x80\xA6 \xE2\x86\x92 \xC3\xA9"); });
    EXPECT_FALSE(fonts_frame_incomplete());
    // A Latin session: no emoji face in the atlas, no Greek yet; the start characters are.
    EXPECT_FALSE(atlas_has_face("Emoji"));
    EXPECT_EQ(font_for(TextStyle::Body)->FindGlyphNoFallback(0x03A9), nullptr);
    EXPECT_EQ(font_for(TextStyle::Body)->FindGlyphNoFallback(0x1F600), nullptr);
    for (char32_t c : {0x2026, 0x2192, 0x2212, 0x26A0, 0x00A0, 0x0153, 0x201C})
        EXPECT_NE(font_for(TextStyle::Monospace)->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
            << static_cast<unsigned>(c);
    // U+FFFD and the zero-width characters join when drawn: no font of the first atlas has a
    // lookup index reaching them (one entry per code point up to the highest).
    for (const ImFont* f : ImGui::GetIO().Fonts->Fonts) {
        EXPECT_LT(f->IndexLookup.Size, 0xFE0E) << f->GetDebugName();
        EXPECT_EQ(f->FindGlyphNoFallback(0xFFFD), nullptr) << f->GetDebugName();
    }

    // Emoji (with its variation selector; U+1F9E1 only the emoji face has), warning sign,
    // Greek, Cyrillic, Latin Ext-A and Ext-B, all drawn in the body font only.
    const std::string text =
        "\xF0\x9F\x98\x80\xEF\xB8\x8F \xF0\x9F\xA7\xA1 \xE2\x9A\xA0 \xCE\xA9 \xD0\x96 \xC5\x91 \xC6\xA1";
    const int builds = ui.atlas_builds();
    ui.tick([&] {
        ImGui::Begin("w");
        ui::draw_text(ImGui::GetWindowDrawList(), ui::Font::body(), ImGui::GetCursorScreenPos(), ui::Rgba{}, text, "");
        ImGui::End();
    });
    EXPECT_TRUE(fonts_frame_incomplete());
    ui.tick([&] { draw_in_every_style(text); });
    EXPECT_EQ(ui.atlas_builds(), builds + 1);
    EXPECT_FALSE(fonts_frame_incomplete());
    ASSERT_FALSE(emoji_face_path().empty()) << "no emoji face (fonts-symbola / fonts-noto-color-emoji)";
    EXPECT_TRUE(atlas_has_face("Emoji"));
    for (TextStyle s : {TextStyle::Small, TextStyle::Body, TextStyle::Monospace, TextStyle::Heading}) {
        const ImFont* f = font_for(s);
        SCOPED_TRACE(static_cast<int>(s));
        EXPECT_NE(f->FindGlyphNoFallback(0x1F600), nullptr);  // grinning face
        EXPECT_NE(f->FindGlyphNoFallback(0x1F9E1), nullptr);  // orange heart, emoji face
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
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->Y1 - g->Y0, 6);
    EXPECT_LT(g->Y1 - g->Y0, 30);
    // Nothing more to add: no further build; a later atlas keeps the characters seen.
    ui.ticks(2);
    EXPECT_EQ(ui.atlas_builds(), builds + 1);
    fonts_reset();
}

// A character no face draws, bytes that are no UTF-8 and U+FFFD itself draw the replacement
// glyph U+FFFD, never '?', in the first frame shown after them; the zero-width characters
// draw nothing. None of them is in the first atlas: the frame that first draws one is not
// shown, the next one is.
TEST(Fonts, ReplacementAndZeroWidthGlyphsJoinWhenFirstDrawn) {
    struct Case {
        const char* name;
        std::string text;
        char32_t drawn;   // the character the text draws
        bool zero_width;  // an empty glyph, else the replacement glyph
    };
    const Case cases[] = {
        {"private use, no face", "a\xF4\x8F\xBF\xBD", 0x10FFFD, false},
        {"bytes that are no UTF-8", "a\xFF\xFE", 0xFFFD, false},
        {"U+FFFD itself", "bad\xEF\xBF\xBD.txt", 0xFFFD, false},
        {"zero-width joiner",
         "a\xE2\x80\x8D"
         "b",
         0x200D, true},
        {"variation selector 16", "a\xEF\xB8\x8F", 0xFE0F, true},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "a",
         0xFEFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fonts_reset();
        UiDriver::Options o;
        o.share_font_atlas = false;
        UiDriver ui(o);
        ui.set_frame_body([&] { draw_in_every_style(c.text); });
        ui.tick(draw_in_every_style_latin);
        EXPECT_FALSE(fonts_frame_incomplete());
        ui.tick();
        EXPECT_TRUE(fonts_frame_incomplete()) << "a frame drawing a glyph the next build adds is shown";
        ui.tick();
        EXPECT_TRUE(ui.fonts_rebuilt_last_tick());
        EXPECT_FALSE(fonts_frame_incomplete());
        for (TextStyle s : {TextStyle::Small, TextStyle::Body, TextStyle::Monospace, TextStyle::Heading}) {
            SCOPED_TRACE(static_cast<int>(s));
            const ImFont* f = font_for(s);
            const ImFontGlyph* g = f->FindGlyph(static_cast<ImWchar>(c.drawn));
            ASSERT_NE(g, nullptr);
            if (c.zero_width) {
                EXPECT_EQ(g->Codepoint, c.drawn);
                EXPECT_FALSE(g->Visible);
                EXPECT_FLOAT_EQ(g->AdvanceX, 0);
            } else {
                EXPECT_EQ(g->Codepoint, 0xFFFDu);
                EXPECT_TRUE(g->Visible);
                EXPECT_EQ(f->FallbackChar, 0xFFFD);
            }
        }
        // Nothing more to add: the frames that follow are shown and build nothing.
        const int builds = ui.atlas_builds();
        ui.ticks(2);
        EXPECT_FALSE(fonts_frame_incomplete());
        EXPECT_EQ(ui.atlas_builds(), builds);
    }
    fonts_reset();
}

// Every character outside Latin-1 that the program's own texts hold is in the first atlas,
// so no text of the program waits for a rebuild.
TEST(Fonts, TheProgramsOwnCharactersAreInTheStartRanges) {
    std::set<char32_t> missing;
    int scanned = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tf::test::source_dir() / "src")) {
        if (!e.is_regular_file() || (e.path().extension() != ".cpp" && e.path().extension() != ".h")) continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++scanned;
        std::vector<char32_t> chars;
        // Characters written as such and as \uXXXX escapes.
        for (std::size_t i = 0; i < src.size();) {
            unsigned int c = 0;
            const int n = ImTextCharFromUtf8(&c, src.data() + i, src.data() + src.size());
            i += n > 0 ? static_cast<std::size_t>(n) : 1;
            if (c > 0xFF) chars.push_back(c);  // Latin-1 is in the start ranges
        }
        for (std::size_t at = src.find("\\u"); at != std::string::npos; at = src.find("\\u", at + 2))
            if (at + 6 <= src.size() && std::isxdigit(static_cast<unsigned char>(src[at + 2])))
                if (const auto c = static_cast<char32_t>(std::strtoul(src.substr(at + 2, 4).c_str(), nullptr, 16));
                    c > 0xFF)
                    chars.push_back(c);
        for (char32_t c : chars) {
            bool in = false;
            for (const ImWchar* r = start_glyph_ranges(); r[0]; r += 2) in = in || (c >= r[0] && c <= r[1]);
            // Text decoding marks, case-mapping tables and the invisible signs are no drawn text.
            const bool not_drawn =
                c == 0xFEFF || c == 0x03A3 || c == 0x03C2 || c == 0x03C3 || c == 0x0130 || c == 0x0131;
            if (!in && !not_drawn) missing.insert(c);
        }
    }
    EXPECT_GT(scanned, 100);
    for (char32_t c : missing)
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " is outside the start ranges";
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
    ui.tick([] {
        ImGui::Begin("w");
        ui::draw_text(ImGui::GetWindowDrawList(), ui::Font::family(FontFamily::MonoMedium, 14.0f),
                      ImGui::GetCursorScreenPos(), ui::Rgba{}, "\xF0\x9F\x98\x80", "");
        ImGui::End();
    });
    ui.tick();
    EXPECT_NE(named_font(FontFamily::MonoMedium, TextStyle::Monospace)->FindGlyphNoFallback(0x1F600), nullptr);
}

TEST(Fonts, OtherSizesAreBuiltAtTheNextFrame) {
    UiDriver::Options o;
    o.other_font_sizes_expected = true;
    UiDriver ui(o);
    ui.tick();
    ImFont* nearest = nullptr;
    ui.tick([&] { nearest = named_font(FontFamily::SansSemiBold, 17.0f); });
    ASSERT_NE(nearest, nullptr);
    EXPECT_FLOAT_EQ(drawn_size(nearest), 15);  // nearest built size meanwhile
    EXPECT_TRUE(fonts_frame_incomplete());     // that frame is not to be shown
    ui.tick();
    EXPECT_FALSE(fonts_frame_incomplete());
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
        fonts_reset();  // no character drawn before
        UiDriver ui(o);
        const auto t0 = std::chrono::steady_clock::now();
        ui.tick();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        std::printf("scale %.1f: atlas %d x %d, %d fonts, %.0f ms, emoji face %s (%s)\n", scale, atlas->TexWidth,
                    atlas->TexHeight, atlas->Fonts.Size, ms, path_display(emoji_face_path()).c_str(),
                    emoji_face_is_color() ? "colour" : "monochrome");
        EXPECT_LE(static_cast<double>(atlas->TexWidth) * atlas->TexHeight, 4096.0 * 4096.0);
        // A Latin session's atlas stays small (it held 2048 x 2469 pixels at 1.0 when every
        // font held every base and emoji character).
        if (scale == 1.0f) EXPECT_LE(atlas->TexWidth * atlas->TexHeight, 1024 * 1024);
    }
}

// An atlas built with no context, on another thread, is taken as built by the first frame
// of a context made on it: the window host builds it so while it makes the window.
TEST(Fonts, AnAtlasBuiltOnAWorkerIsTakenAsBuilt) {
    fonts_reset();
    ImGuiContext* const before = ImGui::GetCurrentContext();
    ImFontAtlas atlas;
    const FontBuildParams params = style_font_params(15.0f, 1.25f);
    auto worker = platform::ScopedThread::start([&] { fonts_build_detached(&atlas, params); });
    ASSERT_TRUE(worker.has_value());
    worker->join();
    ASSERT_TRUE(atlas.IsBuilt());
    ImGuiContext* ctx = ImGui::CreateContext(&atlas);
    ImGui::SetCurrentContext(ctx);
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    apply_style(Theme::Dark, 15.0f, 1.25f);
    EXPECT_FALSE(style_before_frame());  // nothing to build again
    EXPECT_EQ(ImGui::GetIO().FontDefault, font_for(TextStyle::Body));
    EXPECT_EQ(font_for(TextStyle::Body)->ContainerAtlas, &atlas);
    EXPECT_NEAR(drawn_size(font_for(TextStyle::Body)), 18.75f, 1e-4);
    EXPECT_NEAR(drawn_size(named_font(FontFamily::MonoMedium, 11.0f)), 13.75f, 1e-4);
    // A frame draws with it; another text size still rebuilds as usual.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    ImGui::NewFrame();
    ImGui::Begin("w");
    ImGui::TextUnformatted("first frame");
    ImGui::End();
    ImGui::Render();
    apply_style(Theme::Dark, 18.0f, 1.25f);
    EXPECT_TRUE(style_before_frame());
    EXPECT_NEAR(drawn_size(font_for(TextStyle::Body)), 22.5f, 1e-4);
    style_shutdown();
    ImGui::DestroyContext(ctx);
    fonts_forget_atlas(&atlas);
    ImGui::SetCurrentContext(before);
    fonts_reset();
}

using test::WorkerGate;

// Draws `text` with some of the main window's first fonts only.
void draw_first_fonts(std::string_view text = "plain.txt") {
    ImGui::Begin("w");
    for (const ui::Font& f :
         {ui::Font::body(), ui::Font::family(FontFamily::Proportional, 11.5f),
          ui::Font::family(FontFamily::SansMedium, 13.0f), ui::Font::family(FontFamily::MonoMedium, 11.0f)})
        ui::draw_text(ImGui::GetWindowDrawList(), f, ImGui::GetCursorScreenPos(), ui::Rgba{}, text, "");
    ImGui::End();
}

// The sizes of fonts only the atlas of every font has, each exact once it is in place, with
// no build on this thread.
void expect_every_font_exact() {
    const std::pair<FontFamily, float> sizes[] = {{FontFamily::SansSemiBold, 12.5f}, {FontFamily::SansSemiBold, 13.0f},
                                                  {FontFamily::Proportional, 10.0f}, {FontFamily::MonoMedium, 11.5f},
                                                  {FontFamily::Monospace, 11.0f},    {FontFamily::Monospace, 14.0f},
                                                  {FontFamily::MonoMedium, 20.0f}};
    for (const auto& [family, points] : sizes) {
        SCOPED_TRACE(testing::Message() << font_family_name(family) << " " << points);
        EXPECT_FLOAT_EQ(drawn_size(named_font(family, points)), points);
    }
    EXPECT_FLOAT_EQ(drawn_size(font_for(TextStyle::Monospace)), 14);
    EXPECT_FLOAT_EQ(drawn_size(font_for(TextStyle::Heading)), 20);
    EXPECT_TRUE(fonts_requested_sizes().empty());
}

// A start builds the first fonts, then every font on a worker: a frame asking for a font
// only the atlas of every font has is not shown, and the next one waits for the worker (no
// build on this thread); when no frame needs it, it takes the first atlas's place between
// two frames once built.
TEST(Fonts, AStartBuildsTheFirstFontsThenEveryFontOnAWorker) {
    struct Case {
        const char* name;
        std::function<ImFont*()> ask;  // in a frame before the worker is done; null: nothing
        float points;                  // the size asked
    };
    const Case cases[] = {
        {"a frame asks for a fixed size of it", [] { return named_font(FontFamily::SansSemiBold, 12.5f); }, 12.5f},
        {"a frame asks for a text style's font of it", [] { return font_for(TextStyle::Monospace); }, 14.0f},
        {"no frame needs it", nullptr, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fonts_reset();
        WorkerGate gate;
        UiDriver ui(test::staged_font_options(gate));
        EXPECT_TRUE(fonts_first_fonts_only());
        const ImFontAtlas* first = ImGui::GetIO().Fonts;
        const int first_fonts = first->Fonts.Size;
        ui.tick([] { draw_first_fonts(); });
        EXPECT_FALSE(fonts_frame_incomplete());
        EXPECT_FALSE(ui.every_font_atlas_arrived_last_tick());
        EXPECT_FLOAT_EQ(drawn_size(font_for(TextStyle::Body)), 15);
        EXPECT_FLOAT_EQ(drawn_size(font_for(TextStyle::Small)), 12);
        if (c.ask) {
            ImFont* stand_in = nullptr;
            ui.tick([&] { stand_in = c.ask(); });
            ASSERT_NE(stand_in, nullptr);
            EXPECT_NE(drawn_size(stand_in), c.points);
            EXPECT_TRUE(fonts_frame_incomplete()) << "a frame drawing a stand-in size is to be shown";
            EXPECT_FALSE(ui.every_font_atlas_arrived_last_tick());
            EXPECT_TRUE(fonts_requested_sizes().empty()) << "asked of a build on this thread";
            // The next frame waits for the worker, let go now.
            gate.release();
            ImFont* asked = nullptr;
            ui.tick([&] { asked = c.ask(); });
            EXPECT_TRUE(ui.every_font_atlas_arrived_last_tick());
            EXPECT_FALSE(fonts_frame_incomplete());
            ASSERT_NE(asked, nullptr);
            EXPECT_FLOAT_EQ(drawn_size(asked), c.points);
        } else {
            const std::uint64_t repaints = repaint_request_count();
            gate.release();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!ui.every_font_atlas_arrived_last_tick() && std::chrono::steady_clock::now() < deadline) {
                ui.tick([] { draw_first_fonts(); });
                EXPECT_FALSE(fonts_frame_incomplete());
                std::this_thread::yield();
            }
            ASSERT_TRUE(ui.every_font_atlas_arrived_last_tick()) << "the atlas of every font never arrived";
            EXPECT_GT(repaint_request_count(), repaints) << "no frame asked for to put it in place";
        }
        EXPECT_NE(ImGui::GetIO().Fonts, first);
        EXPECT_FALSE(fonts_first_fonts_only());
        EXPECT_EQ(ImGui::GetIO().FontDefault, font_for(TextStyle::Body));
        EXPECT_EQ(first->Fonts.Size, first_fonts);   // nothing built into the first atlas
        EXPECT_EQ(first->TexPixelsRGBA32, nullptr);  // its pixels freed
        expect_every_font_exact();
        ui.ticks(2);
        EXPECT_FALSE(fonts_frame_incomplete());
        EXPECT_EQ(ui.atlas_builds(), 0);
    }
    fonts_reset();
}

// A held build of every font starts only when let go: by the window host once the first
// frame is shown, or by a frame needing one of its fonts; dropped while held, it builds nothing.
TEST(Fonts, AHeldBuildOfEveryFontStartsWhenLetGoOrNeeded) {
    enum class LetGo { Released, NeededByAFrame, Dropped };
    for (const LetGo how : {LetGo::Released, LetGo::NeededByAFrame, LetGo::Dropped}) {
        SCOPED_TRACE(static_cast<int>(how));
        fonts_reset();
        std::atomic<bool> started{false};
        UiDriver::Options o;
        o.staged_font_atlas = true;
        o.every_font_worker = [&started] { started = true; };
        o.every_font_start = EveryFontBuild::WhenReleased;
        UiDriver ui(o);
        const ImFontAtlas* first = ImGui::GetIO().Fonts;
        for (int i = 0; i < 3; ++i) ui.tick([] { draw_first_fonts(); });
        EXPECT_FALSE(started.load());
        EXPECT_TRUE(fonts_first_fonts_only());
        if (how == LetGo::Dropped) {
            fonts_reset();  // joins the held worker, which returns without building
            EXPECT_FALSE(started.load());
            continue;
        }
        if (how == LetGo::Released) {
            fonts_release_every_font_build();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!ui.every_font_atlas_arrived_last_tick() && std::chrono::steady_clock::now() < deadline) {
                ui.tick([] { draw_first_fonts(); });
                std::this_thread::yield();
            }
        } else {
            ui.tick([] { (void)named_font(FontFamily::SansSemiBold, 12.5f); });  // asking is what counts here
            EXPECT_TRUE(fonts_frame_incomplete());
            ui.tick([] { (void)named_font(FontFamily::SansSemiBold, 12.5f); });  // lets it go and waits
        }
        EXPECT_TRUE(ui.every_font_atlas_arrived_last_tick());
        EXPECT_TRUE(started.load());
        EXPECT_NE(ImGui::GetIO().Fonts, first);
        expect_every_font_exact();
        EXPECT_EQ(ui.atlas_builds(), 0);
    }
    fonts_reset();
}

// A character the first atlas lacks, drawn before every font arrives, is built on this
// thread as ever, with every font (then the staged atlas, which lacks it, never takes the
// place): no frame waits for the worker, and none shows a box or a stand-in size.
TEST(Fonts, ACharacterDrawnBeforeEveryFontArrivesBuildsEveryFontWithIt) {
    fonts_reset();
    WorkerGate gate;
    UiDriver ui(test::staged_font_options(gate));
    const ImFontAtlas* first = ImGui::GetIO().Fonts;
    const std::string omega = "\xCE\xA9mega.txt";
    ui.tick([&] { draw_first_fonts(omega); });
    EXPECT_TRUE(fonts_frame_incomplete());
    ui.tick([&] { draw_first_fonts(omega); });
    EXPECT_EQ(ui.atlas_builds(), 1);
    EXPECT_FALSE(fonts_frame_incomplete());
    EXPECT_FALSE(fonts_first_fonts_only());
    EXPECT_EQ(ImGui::GetIO().Fonts, first);
    expect_every_font_exact();
    EXPECT_NE(named_font(FontFamily::SansSemiBold, 12.5f)->FindGlyphNoFallback(0x03A9), nullptr);
    gate.release();
    for (int i = 0; i < 3; ++i) {
        ui.tick([&] { draw_first_fonts(omega); });
        EXPECT_FALSE(ui.every_font_atlas_arrived_last_tick());
        EXPECT_FALSE(fonts_frame_incomplete());
    }
    EXPECT_EQ(ImGui::GetIO().Fonts, first);
    EXPECT_EQ(ui.atlas_builds(), 1);
    fonts_reset();
}

// The alpha values of a glyph's atlas rectangle, row by row.
std::vector<int> glyph_ink(const ImFontGlyph* g) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    std::vector<int> out;
    const int x0 = static_cast<int>(std::lround(g->U0 * w)), x1 = static_cast<int>(std::lround(g->U1 * w));
    const int y0 = static_cast<int>(std::lround(g->V0 * h)), y1 = static_cast<int>(std::lround(g->V1 * h));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) out.push_back(pixels[(static_cast<std::size_t>(y) * w + x) * 4 + 3]);
    return out;
}

// Characters the program's faces lack come from a system face, at the next frame, only
// at the size they were drawn at; a Latin-only session adds nothing.
TEST(Fonts, OtherScriptsComeFromASystemFaceAtTheSizesDrawn) {
    const char32_t sun = 0x65E5;  // the first character of the Japanese word for Japan
    const std::vector<platform::SystemFace> faces = platform::faces_for_chars(std::vector<char32_t>{sun, 'A'});
    // Each asked character is in one face's list: "A" in a Latin face, U+65E5 in another.
    auto draws = [&](char32_t c) {
        return std::find_if(faces.begin(), faces.end(), [&](const platform::SystemFace& f) {
            return std::find(f.chars.begin(), f.chars.end(), c) != f.chars.end();
        });
    };
    ASSERT_NE(draws(sun), faces.end()) << "no system face draws U+65E5 (fonts-droid-fallback)";
    ASSERT_NE(draws('A'), faces.end());
    EXPECT_NE(draws(sun), draws('A'));
    fonts_reset();
    UiDriver::Options o;
    o.share_font_atlas = false;
    UiDriver ui(o);
    std::string text = "plain.txt";
    auto body = [&] {
        ImGui::Begin("w");
        ui::draw_text(ImGui::GetWindowDrawList(), ui::Font::body(), ImGui::GetCursorScreenPos(), ui::Rgba{}, text, "");
        ImGui::End();
    };
    ui.set_frame_body(body);
    ui.ticks(3);
    const int latin_builds = ui.atlas_builds();
    const int latin_area = ImGui::GetIO().Fonts->TexWidth * ImGui::GetIO().Fonts->TexHeight;
    EXPECT_TRUE(fonts_added_system_faces().empty());
    EXPECT_EQ(font_for(TextStyle::Body)->FindGlyphNoFallback(sun), nullptr);

    text = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt";  // the Japanese word for Japan
    ui.tick();
    const auto t0 = std::chrono::steady_clock::now();
    ui.tick();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(ui.fonts_rebuilt_last_tick());
    std::printf("rebuild with a system face for 3 characters: %.0f ms, atlas %d x %d\n", ms,
                ImGui::GetIO().Fonts->TexWidth, ImGui::GetIO().Fonts->TexHeight);
    ASSERT_EQ(fonts_added_system_faces().size(), 1u);
    EXPECT_EQ(fonts_added_system_faces()[0].rfind(draws(sun)->file.string(), 0), 0u);
    const ImFont* f = font_for(TextStyle::Body);
    const ImFontGlyph* g = f->FindGlyphNoFallback(sun);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->Visible);
    const ImFontGlyph* box = f->FindGlyphNoFallback(0xFFFD);
    ASSERT_NE(box, nullptr);
    const std::vector<int> ink = glyph_ink(g);
    EXPECT_GT(std::count_if(ink.begin(), ink.end(), [](int a) { return a > 128; }), 10);
    EXPECT_NE(ink, glyph_ink(box));
    // Other sizes do not carry it; the atlas grew by little.
    EXPECT_EQ(font_for(TextStyle::Heading)->FindGlyphNoFallback(sun), nullptr);
    EXPECT_LT(ImGui::GetIO().Fonts->TexWidth * ImGui::GetIO().Fonts->TexHeight, latin_area * 2);
    ui.ticks(2);
    EXPECT_FALSE(ui.fonts_rebuilt_last_tick());

    // A character no face draws is asked for once, then left as the box: no rebuild loop.
    text = "\xF4\x8F\xBF\xBD";  // U+10FFFD, private use
    ui.ticks(3);
    const int builds = ui.atlas_builds();
    ui.ticks(3);
    EXPECT_EQ(ui.atlas_builds(), builds);
    EXPECT_GT(builds, latin_builds);
    fonts_reset();
}

}  // namespace
}  // namespace tf
