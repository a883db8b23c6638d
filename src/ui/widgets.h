#pragma once
// The shared widgets on Dear ImGui 1.86. All draw into the current ImGui
// window at its cursor, keep no state between frames and return the toolkit's response.
// Sizes are in points (multiplied by the zoom), colours are Rgba or palette slots.
//
// Identities: buttons derive theirs from their text (and icon) under the current ID
// stack; rows from "menu_item" / "sidebar_item" and the label. Callers that draw two
// equal labels in one window push an ID first (ImGui::PushID(index)).
//
// Every widget records itself in the UI probe ("button:Copy", "menu_item:Rename", ...)
// with its parts as sub-items ("button:Copy/icon:copy", ".../text").
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ui/draw.h"
#include "ui/icons.h"
#include "ui/palette.h"

namespace tf::ui {

// Icon 16 + text in `colour`, fill `fill` in every state, corner radius 4, at least 24 x 24.
// `padding_x` (units) narrows the side padding where a row is short of room; < 0: the
// style's button padding.
Response toolbar_icon_button(Rgba fill, Rgba colour, IconName icon, std::string_view text, float padding_x = -1.0f);
// [Icon 14 (or `icon_points`) +] text in `colour`, fill `fill`, corner radius 4, min height 26.
Response icon_text_button(Rgba fill, Rgba colour, OptIcon icon, std::string_view text, float icon_points = 14.0f);
// The sizes the toolbar button and the command box take (ImGui units), for placing them
// before they are drawn.
ImVec2 toolbar_icon_button_size(IconName icon, std::string_view text, float padding_x = -1.0f);
ImVec2 command_box_size(std::string_view text);
ImVec2 icon_text_button_size(OptIcon icon, std::string_view text);
// "trash-2" 14 + text in warm white (255, 243, 241), fill `fill`, radius 4, min height 26.
Response delete_confirm_button(Rgba fill, std::string_view text);
// 4 points, a 1 x 18 line in slot 5 (senses hovering only), 4 points; on the current line.
void toolbar_divider(const ThemePalette& palette);
// Icon 15, title in GeistSans-SemiBold 14 (slot 6), a close "x" 14 (slot 7) at the right
// end in a frameless 20 x 20 button; then 8 points, a separator, 6 points. True exactly
// when the close button was clicked in this frame.
bool dialog_header(const ThemePalette& palette, IconName icon, Rgba icon_colour, std::string_view title);
// Full-width row: icon 14 (slot 7), label (slot 6), hint at the right in GeistMono-Medium
// 11 (slot 7). The whole row is one click target; nothing painted for hovering.
Response menu_item_row(const ThemePalette& palette, IconName icon, std::string_view label,
                       std::optional<std::string_view> hint);
// Framed full-width row, margins (8, 8, 0, 0), radius 4, fill slot 10 when selected; icon
// 14 + label in slot 8 (selected) or 6, at least 26 high. The whole frame is the target.
Response sidebar_item(const ThemePalette& palette, IconName icon, std::string_view label, bool selected);
// 6 points, the text upper-cased in GeistMono-Medium 10.5 in `colour`, 4 points.
void section_title(Rgba colour, std::string_view text);
// The top bar's command box: 1-point border in slot 5, no fill, margins (9, 9, 0, 0),
// radius 4, around an area at least 200 x 24: "search" 13, `text`, hint "Ctrl K"
// (GeistMono-Medium 11), all in slot 7, 6 points apart. The whole frame is the target.
Response command_box(const ThemePalette& palette, std::string_view text);

struct SegmentOption {
    std::uint8_t value;
    std::string_view label;
};
// Chips 2 points apart on one line: label in GeistMono-Medium 12.5, slot 6 and fill slot
// 10 for the selected value, slot 7 and no fill otherwise; radius 4, min height 26. A click
// on another value stores it in `selected` and sets `changed`.
void segmented_choice(std::span<const SegmentOption> options, std::uint8_t& selected, const ThemePalette& palette,
                      bool& changed);
// One label in `colour` at the body size.
void coloured_text_label(Rgba colour, std::string_view text);
// The toolkit's check box showing `text`, its identity and probe name "checkbox:<id>" (the
// probe item holds the text and the state). True when it was clicked in this frame.
bool check_box(std::string_view text, std::string_view id, bool& value);
// A pill: margins (7, 7, 1, 1), radius 9, `fill`; [icon 10 +] text 11.5 in `text_colour`,
// 5 points apart, the interactive height high.
void status_badge(OptIcon icon, std::string_view text, Rgba text_colour, Rgba fill);

// A progress spinner: an arc of three quarters turning once a second, `radius` points, a
// stroke of radius / 4, in `colour`, laid out as a square item of 2 x radius. It asks for
// the next frame, so the window keeps repainting while it is shown.
void spinner(float radius, Rgba colour);

// Shows `text` as the tooltip of the last item while it is hovered, and records it in the
// probe on the last item.
void item_tooltip(std::string_view text);

// A framed band across the window: [icon +] an optional title in GeistSans-SemiBold 12.5,
// the text at 12 (wrapped), an optional line in GeistMono-Medium 11, then a row of buttons
// at least 26 high. Returns the index of the button clicked in this frame. Recorded in the
// probe as "band:<id>" with the parts inside it.
struct BandButton {
    std::string_view text;
    std::optional<Rgba> fill;  // a button drawn with its own fill (and the on-accent text)
};
struct BandText {
    OptIcon icon;
    Rgba icon_colour;
    std::string_view title;  // empty: none
    std::string_view text;
    std::string_view detail;  // monospace line; empty: none
};
std::optional<std::size_t> confirm_band(const ThemePalette& palette, std::string_view id, const BandText& band,
                                        std::span<const BandButton> buttons);

}  // namespace tf::ui
