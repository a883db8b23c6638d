// Theme, colours, spacing and zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "support/ui_driver.h"
#include "ui/style.h"

namespace tf {
namespace {

using test::UiDriver;

// Pins the look of the user interface by applying themes, text sizes and zooms and reading back
// both the program's own style and ImGui's live one. A UiDriver supplies the ImGui context and
// starts in the dark theme with 15 point text; each tick runs one frame. Colours follow
// apply_style at once, but fonts and spacing change at the next frame, so tests of sizes tick
// before they read. Colours are compared as packed integers, or as raw bytes when a whole table
// has to match.
std::uint32_t rgba(const ImVec4& c) {
    // Rounds to the nearest value: 18/255 times 255 may come out just under 18, and a plain cast
    // would then give 17.
    auto b = [](float v) { return static_cast<std::uint32_t>(std::lround(v * 255.0f)); };
    // Red goes in the highest byte, so 18, 20, 28 and full alpha read as 0x12141CFF. ImGui's
    // default packing puts red lowest, so do not compare this result with IM_COL32 values.
    return b(c.x) << 24 | b(c.y) << 16 | b(c.z) << 8 | b(c.w);
}

// Exact to the bit, with no tolerance, and blind to sizes: two styles that differ only in spacing
// count as the same.
bool same_colors(const ImGuiStyle& a, const ImGuiStyle& b) {
    return std::memcmp(a.Colors, b.Colors, sizeof a.Colors) == 0;
}

TEST(Zoom, ClampsAndRejectsNonFinite) {
    EXPECT_FLOAT_EQ(zoom_factor(0.3f), 0.5f);
    EXPECT_FLOAT_EQ(zoom_factor(3.0f), 2.0f);
    EXPECT_FLOAT_EQ(zoom_factor(1.25f), 1.25f);
    EXPECT_FLOAT_EQ(zoom_factor(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(zoom_factor(2.0f), 2.0f);
    // Infinity gives the neutral 1, not the nearest limit, so a clamp alone would not pass: it
    // would turn these two into 2 and 0.5.
    EXPECT_FLOAT_EQ(zoom_factor(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_FLOAT_EQ(zoom_factor(-std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_FLOAT_EQ(zoom_factor(std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST(Zoom, ScalesTheLiveStyleAndFonts) {
    struct Case {
        float scale, zoom;
    };
    for (Case c :
         {Case{0.3f, 0.5f}, Case{3.0f, 2.0f}, Case{1.25f, 1.25f}, Case{std::numeric_limits<float>::infinity(), 1.0f},
          Case{std::numeric_limits<float>::quiet_NaN(), 1.0f}}) {
        SCOPED_TRACE(c.scale);
        UiDriver::Options o;
        o.scale = c.scale;
        UiDriver ui(o);
        ui.tick();
        EXPECT_FLOAT_EQ(ui_style().zoom, c.zoom);
        EXPECT_FLOAT_EQ(ui_style().pixels_per_point, c.zoom);
        // Only the product counts, however it is split between the font's own size and its scale.
        // At zoom 1.25 it is 18.75.
        EXPECT_NEAR(font_for(TextStyle::Body)->FontSize * font_for(TextStyle::Body)->Scale, 15 * c.zoom, 1e-3);
        // Spacing is floored to whole pixels: at zoom 1.25 the vertical 6 becomes 7.5 and then 7.
        EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, std::floor(8 * c.zoom));
        EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.y, std::floor(6 * c.zoom));
        EXPECT_FLOAT_EQ(ui_style().min_interact_height, 24 * c.zoom);
        // The stored theme style stays in points.
        EXPECT_FLOAT_EQ(theme_style(Theme::Dark).ItemSpacing.x, 8);
    }
}

TEST(Theme, WindowBackgroundColours) {
    UiDriver ui;
    ui.tick();
    EXPECT_TRUE(style_is_dark());
    EXPECT_EQ(rgba(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]), 0x12141CFFu);
    EXPECT_EQ(rgba(style_clear_color()), 0x12141CFFu);
    EXPECT_EQ(rgba(ImGui::GetStyle().Colors[ImGuiCol_Text]), 0xF1F3F7FFu);
    apply_style(Theme::Light, 15, 1);
    EXPECT_FALSE(style_is_dark());
    EXPECT_EQ(rgba(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]), 0xF7F5F0FFu);
    EXPECT_EQ(rgba(style_clear_color()), 0xF7F5F0FFu);
    EXPECT_EQ(rgba(ImGui::GetStyle().Colors[ImGuiCol_Text]), 0x0C0E14FFu);
    // A colour reaches the draw data exactly (what a screenshot pixel would show).
    EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_WindowBg), IM_COL32(0xF7, 0xF5, 0xF0, 0xFF));
}

TEST(Theme, ColourTable) {
    // No tick is needed before these reads: constructing the driver already leaves the dark
    // colours in place.
    UiDriver ui;
    const Palette& d = ui_style().colors;
    EXPECT_EQ(rgba(d.weak_text), 0x7D8394FFu);
    EXPECT_EQ(rgba(d.panel_bg), 0x0C0E14FFu);
    EXPECT_EQ(rgba(d.border), 0x1E212BFFu);
    EXPECT_EQ(rgba(d.accent), 0x5B84E8FFu);
    EXPECT_EQ(rgba(d.hovered_fill), 0x171923FFu);
    EXPECT_EQ(rgba(d.pressed_fill), 0x16203AFFu);
    EXPECT_EQ(rgba(d.sunken_bg), 0x10121AFFu);
    EXPECT_EQ(rgba(d.code_bg), 0x10121AFFu);
    EXPECT_EQ(rgba(d.faint_bg), 0x00000000u);
    EXPECT_EQ(rgba(d.warning_text), 0xD9A63CFFu);
    EXPECT_EQ(rgba(d.error_text), 0xE85147FFu);
    // Black at alpha 0x8C, 140 of 255 or about 55 percent; the light theme's 0x28 is about 16
    // percent.
    EXPECT_EQ(rgba(ui_style().window_shadow.color), 0x0000008Cu);
    EXPECT_FLOAT_EQ(ui_style().window_shadow.blur, 24);
    EXPECT_FLOAT_EQ(ui_style().window_shadow.offset.y, 8);
    // Keep the dark checks above this call: d was bound before the switch, and the light colours
    // are read afresh through l.
    apply_style(Theme::Light, 15, 1);
    const Palette& l = ui_style().colors;
    EXPECT_EQ(rgba(l.weak_text), 0x5A6072FFu);
    EXPECT_EQ(rgba(l.panel_bg), 0xFDFCFAFFu);
    EXPECT_EQ(rgba(l.border), 0xDDE1EBFFu);
    EXPECT_EQ(rgba(l.accent), 0x1E3A8AFFu);
    EXPECT_EQ(rgba(l.hovered_fill), 0xF1F3F7FFu);
    EXPECT_EQ(rgba(l.pressed_fill), 0xEDF1FAFFu);
    EXPECT_EQ(rgba(l.sunken_bg), 0xFFFFFFFFu);
    EXPECT_EQ(rgba(l.warning_text), 0xC98A00FFu);
    EXPECT_EQ(rgba(l.error_text), 0xC8322AFFu);
    EXPECT_EQ(rgba(ui_style().window_shadow.color), 0x00000028u);
    EXPECT_FLOAT_EQ(ui_style().window_shadow.blur, 20);
}

TEST(Theme, WidgetStatesAndSettings) {
    UiDriver ui;
    ui.tick();
    const UiStyle& u = ui_style();
    const Palette& p = u.colors;
    // Compared with palette entries, not literals: this checks which colour each state takes,
    // while the ColourTable test pins the values.
    EXPECT_EQ(rgba(u.widget(WidgetState::NonInteractive).fill), rgba(p.panel_bg));
    EXPECT_EQ(rgba(u.widget(WidgetState::NonInteractive).outline), rgba(p.border));
    // Zero is fully transparent, so a widget at rest shows just its outline and text.
    EXPECT_EQ(rgba(u.widget(WidgetState::AtRest).fill), 0u);
    EXPECT_EQ(rgba(u.widget(WidgetState::AtRest).outline), rgba(p.border));
    EXPECT_EQ(rgba(u.widget(WidgetState::Hovered).fill), rgba(p.hovered_fill));
    EXPECT_EQ(rgba(u.widget(WidgetState::Hovered).outline), rgba(p.accent));
    EXPECT_EQ(rgba(u.widget(WidgetState::Pressed).fill), rgba(p.pressed_fill));
    EXPECT_EQ(rgba(u.widget(WidgetState::Pressed).outline), rgba(p.accent));
    EXPECT_EQ(rgba(u.widget(WidgetState::Open).fill), 0u);
    EXPECT_EQ(rgba(u.widget(WidgetState::Open).outline), rgba(p.border));
    for (const WidgetVisuals& w : u.widgets) {
        EXPECT_EQ(rgba(w.foreground), rgba(p.text));
        EXPECT_FLOAT_EQ(w.outline_width, 1);
        EXPECT_FLOAT_EQ(w.rounding, 4);
        // No state grows the widget, so hovering or pressing does not change its drawn size.
        EXPECT_FLOAT_EQ(w.expansion, 0);
    }
    // Only alpha is checked: the bar is invisible at rest, partly shown with the pointer over the
    // area and strongest over the bar itself.
    EXPECT_FLOAT_EQ(u.scroll.track_color(ScrollHover::Rest).w, 0);
    EXPECT_FLOAT_EQ(u.scroll.track_color(ScrollHover::OverArea).w, 0.4f);
    EXPECT_FLOAT_EQ(u.scroll.track_color(ScrollHover::OverBar).w, 0.7f);
    EXPECT_FLOAT_EQ(u.scroll.handle_color(ScrollHover::Rest).w, 0);
    EXPECT_FLOAT_EQ(u.scroll.handle_color(ScrollHover::OverArea).w, 0.6f);
    EXPECT_FLOAT_EQ(u.scroll.handle_color(ScrollHover::OverBar).w, 1.0f);
    EXPECT_FALSE(u.scroll.floating);
    EXPECT_FLOAT_EQ(u.scroll.bar_width, 6);
    EXPECT_FLOAT_EQ(u.scroll.handle_min_length, 12);
    EXPECT_FLOAT_EQ(u.scroll.inner_margin, 4);
    EXPECT_FLOAT_EQ(u.scroll.outer_margin, 0);
    EXPECT_TRUE(u.striped_rows);
    EXPECT_FALSE(u.indent_guide_line);
    EXPECT_TRUE(u.slider_trailing_fill);
    EXPECT_FLOAT_EQ(u.min_interact_height, 24);
    EXPECT_FLOAT_EQ(u.menu_rounding, 6);
    EXPECT_FLOAT_EQ(u.menu_margin, 6);

    const ImGuiStyle& s = ImGui::GetStyle();
    EXPECT_FLOAT_EQ(s.ItemSpacing.x, 8);
    EXPECT_FLOAT_EQ(s.ItemSpacing.y, 6);
    EXPECT_FLOAT_EQ(s.FramePadding.x, 9);
    EXPECT_FLOAT_EQ(s.FramePadding.y, 4);
    EXPECT_FLOAT_EQ(s.WindowPadding.x, 10);
    EXPECT_FLOAT_EQ(s.WindowPadding.y, 10);
    EXPECT_FLOAT_EQ(s.WindowRounding, 10);
    EXPECT_FLOAT_EQ(s.WindowBorderSize, 1);
    EXPECT_FLOAT_EQ(s.PopupRounding, 6);
    EXPECT_FLOAT_EQ(s.FrameRounding, 4);
    EXPECT_FLOAT_EQ(s.FrameBorderSize, 1);
    EXPECT_FLOAT_EQ(s.GrabMinSize, 12);
    EXPECT_EQ(rgba(s.Colors[ImGuiCol_Button]), 0u);
    EXPECT_EQ(rgba(s.Colors[ImGuiCol_ButtonHovered]), rgba(p.hovered_fill));
    EXPECT_EQ(rgba(s.Colors[ImGuiCol_Border]), rgba(p.border));
    EXPECT_EQ(rgba(s.Colors[ImGuiCol_FrameBg]), rgba(p.sunken_bg));
    // Not one of our settings: ImGui's default of the theme.
    ImGuiStyle dark_default;
    // Given a style of its own, ImGui fills that one and leaves the live style alone.
    ImGui::StyleColorsDark(&dark_default);
    EXPECT_EQ(rgba(s.Colors[ImGuiCol_PlotHistogram]), rgba(dark_default.Colors[ImGuiCol_PlotHistogram]));
    EXPECT_FLOAT_EQ(s.IndentSpacing, dark_default.IndentSpacing);
}

TEST(Theme, FlipAndBackGivesTheSameStyle) {
    UiDriver ui;
    ui.tick();
    // A copy, since GetStyle returns a reference to the live style, which the calls below change.
    const ImGuiStyle dark = ImGui::GetStyle();
    // Before Light was ever applied its stored style is ImGui's light default.
    ImGuiStyle light_default;
    ImGui::StyleColorsLight(&light_default);
    EXPECT_TRUE(same_colors(theme_style(Theme::Light), light_default));

    apply_style(Theme::Light, 15, 1);
    ui.tick();
    const ImGuiStyle light = ImGui::GetStyle();
    EXPECT_FALSE(same_colors(dark, light));
    EXPECT_FLOAT_EQ(light.ItemSpacing.x, 8);  // text sizes and spacing follow in both themes
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 15);

    apply_style(Theme::Dark, 15, 1);
    ui.tick();
    EXPECT_TRUE(same_colors(ImGui::GetStyle(), dark));
    // Sizes must come back too, byte for byte, which holds because both dark styles use text size
    // 15 and zoom 1.
    EXPECT_EQ(std::memcmp(&ImGui::GetStyle(), &dark, sizeof dark), 0);
    apply_style(Theme::Light, 15, 1);
    EXPECT_TRUE(same_colors(ImGui::GetStyle(), light));
}

TEST(Theme, UnchangedCallRebuildsNothing) {
    UiDriver ui;
    ui.tick();
    // Read after the first tick, so the initial font build is part of the baseline.
    const int builds = ui.atlas_builds();
    const ImGuiStyle before = ImGui::GetStyle();
    ImFont* body = font_for(TextStyle::Body);
    apply_style(Theme::Dark, 15, 1);
    // A rebuild would happen at the next frame, so without a tick after each call the count would
    // prove nothing.
    ui.tick();
    apply_style(Theme::Dark, 15, 1.0004f);  // zoom change below 0.01: same fonts
    ui.tick();
    EXPECT_EQ(ui.atlas_builds(), builds);
    EXPECT_EQ(font_for(TextStyle::Body), body);
    EXPECT_TRUE(same_colors(ImGui::GetStyle(), before));
}

TEST(Theme, SizeChangesWaitForTheNextFrame) {
    UiDriver ui;
    ui.tick();
    float inside = 0, spacing_inside = 0;
    ui.tick([&] {
        apply_style(Theme::Light, 18, 1.5f);
        // Colours at once, sizes next frame.
        EXPECT_EQ(rgba(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]), 0xF7F5F0FFu);
        ImGui::Begin("w");
        ImGui::Text("x");
        inside = ImGui::GetFontSize();
        spacing_inside = ImGui::GetStyle().ItemSpacing.x;
        ImGui::End();
    });
    // Still the old 15 and 8, so text and layout already under way in a frame keep one size to its
    // end.
    EXPECT_FLOAT_EQ(inside, 15);
    EXPECT_FLOAT_EQ(spacing_inside, 8);
    float next = 0;
    ui.tick([&] {
        ImGui::Begin("w");
        next = ImGui::GetFontSize();
        ImGui::End();
    });
    EXPECT_TRUE(ui.fonts_rebuilt_last_tick());
    EXPECT_FLOAT_EQ(next, 27);  // 18 x 1.5
    // Spacing follows the zoom and not the text size: 8 x 1.5 is 12, whatever the 18.
    EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, 12);
    // Stored in points; with the zoom applied it would be 34.5.
    EXPECT_FLOAT_EQ(ui_style().text_sizes.heading, 23);
}

TEST(Theme, ContentScaleMultipliesTheZoom) {
    UiDriver ui;
    ui.tick();
    // No apply_style call follows: setting the scale is enough for the next tick to rebuild the
    // fonts.
    style_set_content_scale(2.0f);
    ui.tick();
    EXPECT_TRUE(ui.fonts_rebuilt_last_tick());
    EXPECT_FLOAT_EQ(ui_style().pixels_per_point, 2.0f);
    // The content scale stays out of the zoom: pixels per point are 1 x 2, and the 15 point text
    // becomes 30 pixels.
    EXPECT_FLOAT_EQ(ui_style().zoom, 1.0f);
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 30);
}

}  // namespace
}  // namespace tf
