#pragma once
// Theme, colours, spacing, text sizes and zoom on Dear ImGui 1.86.
//
// ImGui has one ImGuiStyle, no theme preference and no zoom factor, so this module keeps:
//  - one ImGuiStyle per theme (dark, light), in points (unscaled). apply_style() edits only
//    the chosen theme's copy and makes it the live style, scaled to the zoom;
//  - our own dark-mode flag, style_is_dark(), which palette code reads;
//  - the zoom factor (zoom_factor(scale)), applied by building the fonts at size x zoom
//    pixels and scaling every size of the live ImGuiStyle (ImGuiStyle::ScaleAllSizes);
//  - UiStyle: the settings that ImGui 1.86 has no field for (window shadow,
//    per-state widget fills and outlines, scroll-bar opacity per hover state, minimum
//    interactive height, table striping ...). They are values only: the code that draws
//    those things reads them from ui_style(); nothing here pretends ImGui draws them.
//
// Frame loop contract (GUI thread):
//     if (tf::style_before_frame()) {            // before the backends' NewFrame
//         ImGui_ImplOpenGL3_DestroyFontsTexture();
//         ImGui_ImplOpenGL3_CreateFontsTexture();
//     }
//     ImGui_ImplOpenGL3_NewFrame(); ImGui_ImplGlfw_NewFrame(); ImGui::NewFrame(); ...
// apply_style() may be called at any time on the GUI thread, also inside a frame: colours
// and the dark flag change at once; font sizes and zoom (and the sizes of the style, which
// must match the fonts) change at the next style_before_frame(), which rebuilds the font
// atlas only when the sizes really changed.
#include "imgui.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace tf {

// The zoom factor of a `scale` setting: clamped to [0.5, 2.0]; infinite or NaN gives 1.0.
float zoom_factor(float scale);

// apply_style on the current ImGui context.
void apply_style(Theme theme, float font_size, float scale);

// Call before every ImGui::NewFrame (see above). True when the font atlas was rebuilt, or
// replaced by the atlas of every font (fonts_build_first_then_all), and the renderer's font
// texture must be recreated from io.Fonts.
bool style_before_frame();
// The font parameters apply_style(theme, font_size, scale) leads to while the display's
// content scale is not known yet (1): for building the first atlas before the window.
FontBuildParams style_font_params(float font_size, float scale);

// The display's content scale (e.g. glfwGetWindowContentScale on a HiDPI screen), which
// multiplies the zoom for the pixel sizes; 1 by default. Takes effect at the next frame.
void style_set_content_scale(float content_scale);

// Our dark-mode flag: true for Theme::Dark (the toolkit's dark-mode switch).
bool style_is_dark();

// Forget every state tied to the current ImGui context (call before destroying it).
// A new context is also detected by itself.
void style_shutdown();

// ---------------------------------------------------------------- UiStyle

// The colour table of both themes (non-premultiplied RGBA, 0..1, sRGB as ImGui takes them).
struct Palette {
    ImVec4 text, weak_text, panel_bg, window_bg, border, accent, hovered_fill, pressed_fill, sunken_bg, code_bg,
        faint_bg, warning_text, error_text;
};

struct Shadow {
    ImVec4 color{0, 0, 0, 0};
    ImVec2 offset{0, 0};  // pixels
    float blur = 0;       // pixels
    float spread = 0;     // pixels
    bool none() const { return color.w <= 0.0f; }
};

enum class WidgetState { NonInteractive = 0, AtRest, Hovered, Pressed, Open };
inline constexpr int kWidgetStateCount = 5;

struct WidgetVisuals {
    ImVec4 fill;  // transparent for "none"
    ImVec4 outline;
    ImVec4 foreground;        // text and icons
    float outline_width = 1;  // pixels
    float rounding = 4;       // pixels
    float expansion = 0;      // how much the shape grows in this state, pixels
};

// Hover state of a scroll area for its bar: pointer elsewhere, over the scrolled area,
// over the bar itself or dragging it.
enum class ScrollHover { Rest = 0, OverArea, OverBar };

struct ScrollBarStyle {
    bool floating = false;                         // solid: the bar takes room beside the content
    float bar_width = 6;                           // pixels
    float handle_min_length = 12;                  // pixels
    float inner_margin = 4;                        // between content and bar, pixels
    float outer_margin = 0;                        // between bar and the area's edge, pixels
    float track_opacity[3] = {0.0f, 0.4f, 0.7f};   // by ScrollHover
    float handle_opacity[3] = {0.0f, 0.6f, 1.0f};  // by ScrollHover
    ImVec4 track_base;                             // sunken background
    ImVec4 handle_base[3];                         // border, border, accent
    ImVec4 track_color(ScrollHover h) const;       // base with the opacity of `h` applied
    ImVec4 handle_color(ScrollHover h) const;
};

struct UiStyle {
    Theme theme = Theme::Dark;
    bool dark = true;
    float zoom = 1;              // zoom_factor(scale)
    float pixels_per_point = 1;  // zoom x content scale: the factor the sizes below carry
    float font_size = 15;        // points, as built
    TextSizes text_sizes;        // points, as built
    Palette colors;
    WidgetVisuals widgets[kWidgetStateCount];
    const WidgetVisuals& widget(WidgetState s) const { return widgets[static_cast<int>(s)]; }

    // Lengths below are pixels at the current zoom, like ImGui::GetStyle()'s.
    Shadow window_shadow;  // windows
    Shadow popup_shadow;   // menus and pop-ups: the toolkit's default, ImGui has none
    float window_rounding = 10;
    float window_outline_width = 1;
    float menu_rounding = 6;
    float menu_margin = 6;  // inner margin of menus, every side
    ImVec2 window_margin{10, 10};
    ImVec2 item_spacing{8, 6};
    ImVec2 button_padding{9, 4};
    float min_interact_height = 24;  // ImGui's frame height is font + 2 x padding: pad by hand
    float selection_outline_width = 1;
    ScrollBarStyle scroll;
    bool striped_rows = true;          // tables and grids: alternate rows in colors.faint_bg
    bool indent_guide_line = false;    // indented blocks: no vertical line at their left
    bool slider_trailing_fill = true;  // a slider's rail filled from its start to the handle

    float px(float points) const { return points * pixels_per_point; }
};

// The live UiStyle (of the last apply_style, sizes as of the last style_before_frame).
const UiStyle& ui_style();

// The stored ImGuiStyle of a theme, in points (what apply_style last set for it, or ImGui's
// default of that theme). The live ImGui::GetStyle() is the chosen one scaled to the zoom.
const ImGuiStyle& theme_style(Theme theme);

// The colour to clear the window with before drawing (the window background).
ImVec4 style_clear_color();

}  // namespace tf
