#include "ui/style.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imgui_internal.h"

namespace tf {

namespace {

ImVec4 hex(std::uint32_t rgba) {
    return ImVec4(static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
                  static_cast<float>((rgba >> 8) & 0xFF) / 255.0f, static_cast<float>(rgba & 0xFF) / 255.0f);
}

const ImVec4 kTransparent(0, 0, 0, 0);

Palette palette_of(Theme theme) {
    Palette p;
    if (theme == Theme::Dark) {
        p.text = hex(0xF1F3F7FF);
        p.weak_text = hex(0x7D8394FF);
        p.panel_bg = hex(0x0C0E14FF);
        p.window_bg = hex(0x12141CFF);
        p.border = hex(0x1E212BFF);
        p.accent = hex(0x5B84E8FF);
        p.hovered_fill = hex(0x171923FF);
        p.pressed_fill = hex(0x16203AFF);
        p.sunken_bg = hex(0x10121AFF);
        p.warning_text = hex(0xD9A63CFF);
        p.error_text = hex(0xE85147FF);
    } else {
        p.text = hex(0x0C0E14FF);
        p.weak_text = hex(0x5A6072FF);
        p.panel_bg = hex(0xFDFCFAFF);
        p.window_bg = hex(0xF7F5F0FF);
        p.border = hex(0xDDE1EBFF);
        p.accent = hex(0x1E3A8AFF);
        p.hovered_fill = hex(0xF1F3F7FF);
        p.pressed_fill = hex(0xEDF1FAFF);
        p.sunken_bg = hex(0xFFFFFFFF);
        p.warning_text = hex(0xC98A00FF);
        p.error_text = hex(0xC8322AFF);
    }
    p.code_bg = p.sunken_bg;
    p.faint_bg = hex(0x00000000);
    return p;
}

// Our settings written into a theme's ImGuiStyle (points). What ImGui has no
// field for goes to UiStyle instead (make_ui_style).
void set_program_style(ImGuiStyle& s, Theme theme) {
    const Palette p = palette_of(theme);

    s.ItemSpacing = ImVec2(8, 6);
    s.FramePadding = ImVec2(9, 4);  // padding inside buttons (ImGui uses it for all frames)
    s.WindowPadding = ImVec2(10, 10);
    s.WindowRounding = 10;
    s.WindowBorderSize = 1;
    s.PopupRounding = 6;
    s.PopupBorderSize = 1;
    s.FrameRounding = 4;
    s.FrameBorderSize = 1;
    s.GrabRounding = 4;
    s.TabRounding = 4;
    // Solid bar: ImGui's scroll-bar size is the room it takes beside the content, which is
    // the bar plus its inner and outer margins.
    s.ScrollbarSize = 6 + 4 + 0;
    s.GrabMinSize = 12;

    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = p.text;
    c[ImGuiCol_TextDisabled] = p.weak_text;
    c[ImGuiCol_WindowBg] = p.window_bg;
    c[ImGuiCol_PopupBg] = p.window_bg;
    c[ImGuiCol_MenuBarBg] = p.panel_bg;
    c[ImGuiCol_Border] = p.border;
    c[ImGuiCol_BorderShadow] = kTransparent;
    c[ImGuiCol_FrameBg] = p.sunken_bg;  // text inputs and other sunken areas
    c[ImGuiCol_FrameBgHovered] = p.hovered_fill;
    c[ImGuiCol_FrameBgActive] = p.pressed_fill;
    c[ImGuiCol_TitleBg] = p.window_bg;
    c[ImGuiCol_TitleBgActive] = p.window_bg;
    c[ImGuiCol_TitleBgCollapsed] = p.window_bg;
    c[ImGuiCol_CheckMark] = p.text;
    c[ImGuiCol_SliderGrab] = p.accent;
    c[ImGuiCol_SliderGrabActive] = p.accent;
    c[ImGuiCol_Button] = kTransparent;  // at rest: no fill
    c[ImGuiCol_ButtonHovered] = p.hovered_fill;
    c[ImGuiCol_ButtonActive] = p.pressed_fill;
    c[ImGuiCol_Header] = p.pressed_fill;  // selection background
    c[ImGuiCol_HeaderHovered] = p.hovered_fill;
    c[ImGuiCol_HeaderActive] = p.pressed_fill;
    c[ImGuiCol_Separator] = p.border;
    c[ImGuiCol_SeparatorHovered] = p.accent;
    c[ImGuiCol_SeparatorActive] = p.accent;
    c[ImGuiCol_Tab] = kTransparent;
    c[ImGuiCol_TabHovered] = p.hovered_fill;
    c[ImGuiCol_TabActive] = p.pressed_fill;
    c[ImGuiCol_TabUnfocused] = kTransparent;
    c[ImGuiCol_TabUnfocusedActive] = p.pressed_fill;
    c[ImGuiCol_TableBorderStrong] = p.border;
    c[ImGuiCol_TableBorderLight] = p.border;
    c[ImGuiCol_TableRowBg] = kTransparent;
    c[ImGuiCol_TableRowBgAlt] = p.faint_bg;
    c[ImGuiCol_TextSelectedBg] = p.pressed_fill;
    c[ImGuiCol_DragDropTarget] = p.accent;
    c[ImGuiCol_NavHighlight] = p.accent;

    // ImGui's scroll bar has no hover state of the scrolled area: its track and resting
    // handle take the "pointer over the area" values, its hovered/held handle the "over
    // the bar" values. Per-state values for drawing by hand: UiStyle::scroll.
    ScrollBarStyle sb;
    sb.track_base = p.sunken_bg;
    sb.handle_base[0] = sb.handle_base[1] = p.border;
    sb.handle_base[2] = p.accent;
    c[ImGuiCol_ScrollbarBg] = sb.track_color(ScrollHover::OverArea);
    c[ImGuiCol_ScrollbarGrab] = sb.handle_color(ScrollHover::OverArea);
    c[ImGuiCol_ScrollbarGrabHovered] = sb.handle_color(ScrollHover::OverBar);
    c[ImGuiCol_ScrollbarGrabActive] = sb.handle_color(ScrollHover::OverBar);
}

UiStyle make_ui_style(Theme theme, float zoom, float ppp, float font_size) {
    UiStyle u;
    u.theme = theme;
    u.dark = theme == Theme::Dark;
    u.zoom = zoom;
    u.pixels_per_point = ppp;
    u.font_size = font_size;
    u.text_sizes = text_sizes(font_size);
    u.colors = palette_of(theme);
    const Palette& p = u.colors;

    auto visuals = [&](ImVec4 fill, ImVec4 outline) {
        WidgetVisuals w;
        w.fill = fill;
        w.outline = outline;
        w.foreground = p.text;
        w.outline_width = ppp * 1;
        w.rounding = ppp * 4;
        w.expansion = 0;
        return w;
    };
    u.widgets[static_cast<int>(WidgetState::NonInteractive)] = visuals(p.panel_bg, p.border);
    u.widgets[static_cast<int>(WidgetState::AtRest)] = visuals(kTransparent, p.border);
    u.widgets[static_cast<int>(WidgetState::Hovered)] = visuals(p.hovered_fill, p.accent);
    u.widgets[static_cast<int>(WidgetState::Pressed)] = visuals(p.pressed_fill, p.accent);
    u.widgets[static_cast<int>(WidgetState::Open)] = visuals(kTransparent, p.border);

    if (u.dark) u.window_shadow = {hex(0x0000008C), ImVec2(0, 8 * ppp), 24 * ppp, 0};
    else u.window_shadow = {hex(0x00000028), ImVec2(0, 8 * ppp), 20 * ppp, 0};
    u.popup_shadow = {};  // ImGui draws no shadow by default
    u.window_rounding = 10 * ppp;
    u.window_outline_width = 1 * ppp;
    u.menu_rounding = 6 * ppp;
    u.menu_margin = 6 * ppp;
    u.window_margin = ImVec2(10 * ppp, 10 * ppp);
    u.item_spacing = ImVec2(8 * ppp, 6 * ppp);
    u.button_padding = ImVec2(9 * ppp, 4 * ppp);
    u.min_interact_height = 24 * ppp;
    u.selection_outline_width = 1 * ppp;

    ScrollBarStyle& sb = u.scroll;
    sb.bar_width = 6 * ppp;
    sb.handle_min_length = 12 * ppp;
    sb.inner_margin = 4 * ppp;
    sb.outer_margin = 0;
    sb.track_base = p.sunken_bg;
    sb.handle_base[0] = sb.handle_base[1] = p.border;
    sb.handle_base[2] = p.accent;
    return u;
}

struct StyleModule {
    ImGuiContext* ctx = nullptr;
    ImGuiStyle theme_styles[2];  // points; [0] dark, [1] light
    bool applied = false;        // apply_style ran on this context
    Theme theme = Theme::Dark;
    float font_size = 15.0f;
    float zoom = 1.0f;
    float content_scale = 1.0f;
    bool built = false;      // a frame has started: sizes change only between frames
    float built_ppp = 1.0f;  // the pixels-per-point the fonts and live sizes follow
    float built_font_size = 15.0f;
    UiStyle ui;
};

StyleModule& mod() {
    static StyleModule m;
    return m;
}

void init_for_context(StyleModule& m) {
    m = StyleModule{};
    m.ctx = ImGui::GetCurrentContext();
    ImGui::StyleColorsDark(&m.theme_styles[0]);
    ImGui::StyleColorsLight(&m.theme_styles[1]);
}

StyleModule& state() {
    StyleModule& m = mod();
    if (m.ctx != ImGui::GetCurrentContext()) init_for_context(m);
    return m;
}

int index_of(Theme t) { return t == Theme::Dark ? 0 : 1; }

float target_ppp(const StyleModule& m) { return m.zoom * m.content_scale; }

// Makes the chosen theme's style live at the sizes the fonts are built for.
void publish(StyleModule& m) {
    if (!m.ctx) return;
    ImGuiStyle live = m.theme_styles[index_of(m.theme)];
    if (std::fabs(m.built_ppp - 1.0f) > 1e-6f) live.ScaleAllSizes(m.built_ppp);
    ImGui::GetStyle() = live;
    m.ui = make_ui_style(m.theme, m.zoom, m.built_ppp, m.built_font_size);
}

}  // namespace

ImVec4 ScrollBarStyle::track_color(ScrollHover h) const {
    ImVec4 c = track_base;
    c.w *= track_opacity[static_cast<int>(h)];
    return c;
}

ImVec4 ScrollBarStyle::handle_color(ScrollHover h) const {
    ImVec4 c = handle_base[static_cast<int>(h)];
    c.w *= handle_opacity[static_cast<int>(h)];
    return c;
}

float zoom_factor(float scale) {
    if (!std::isfinite(scale)) return 1.0f;
    return std::clamp(scale, 0.5f, 2.0f);
}

void apply_style(Theme theme, float font_size, float scale) {
    if (!ImGui::GetCurrentContext()) return;
    StyleModule& m = state();
    m.applied = true;
    m.theme = theme;                                             // 1: our theme preference, never the system's
    m.font_size = std::isfinite(font_size) ? font_size : 15.0f;  // as text_sizes() reads it
    m.zoom = zoom_factor(scale);                                 // 3
    // 4: the chosen theme's stored style, with the program's settings, stored back.
    ImGuiStyle& s = m.theme_styles[index_of(theme)];
    set_program_style(s, theme);
    if (!m.built) {  // nothing drawn yet: sizes can follow at once
        m.built_ppp = target_ppp(m);
        m.built_font_size = m.font_size;
    }
    // 2: the fonts are rebuilt by style_before_frame when the sizes differ.
    publish(m);
}

bool style_before_frame() {
    if (!ImGui::GetCurrentContext()) return false;
    StyleModule& m = state();
    if (!m.applied) return false;
    const FontBuildParams params{m.font_size, target_ppp(m)};
    fonts_begin_frame();
    const bool replaced = fonts_take_full_atlas();
    const bool rebuild = fonts_need_rebuild(ImGui::GetIO().Fonts, params);
    if (rebuild) fonts_rebuild(ImGui::GetIO().Fonts, params);
    else  // e.g. an atlas shared with another context: built already, default font unset
        ImGui::GetIO().FontDefault = font_for(TextStyle::Body);
    const bool sizes_changed = !m.built || m.built_ppp != params.pixels_per_point || m.built_font_size != m.font_size;
    m.built = true;
    m.built_ppp = params.pixels_per_point;
    m.built_font_size = m.font_size;
    if (rebuild || sizes_changed) publish(m);
    return rebuild || replaced;
}

FontBuildParams style_font_params(float font_size, float scale) {
    return FontBuildParams{std::isfinite(font_size) ? font_size : 15.0f, zoom_factor(scale)};
}

void style_set_content_scale(float content_scale) {
    if (!ImGui::GetCurrentContext()) return;
    StyleModule& m = state();
    m.content_scale =
        std::isfinite(content_scale) && content_scale > 0.0f ? std::clamp(content_scale, 0.25f, 8.0f) : 1.0f;
    if (!m.built && m.applied) {
        m.built_ppp = target_ppp(m);
        publish(m);
    }
}

bool style_is_dark() {
    if (!ImGui::GetCurrentContext()) return true;
    return state().theme == Theme::Dark;
}

void style_shutdown() {
    if (ImGuiContext* ctx = ImGui::GetCurrentContext(); ctx && ctx->FontAtlasOwnedByContext)
        fonts_forget_atlas(ImGui::GetIO().Fonts);  // the atlas dies with the context
    StyleModule& m = mod();
    m = StyleModule{};
}

const UiStyle& ui_style() {
    if (!ImGui::GetCurrentContext()) return mod().ui;
    return state().ui;
}

const ImGuiStyle& theme_style(Theme theme) { return state().theme_styles[index_of(theme)]; }

ImVec4 style_clear_color() { return ui_style().colors.window_bg; }

}  // namespace tf
