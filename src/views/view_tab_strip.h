#pragma once
// The pane tab strip: a row of chips (kind icon, title, pin toggle, close
// icon, underline) and the "+" button, which adds a tab at once; the other clicks go to
// the strip's action slots, applied by the pane area right after the strip.
#include <cstddef>
#include <optional>

#include <string_view>

#include "pane/types.h"
#include "ui/icon_names.h"
#include "ui/palette.h"
#include "ui/toolkit_types.h"

namespace tf {

struct App;

struct TabStripSlots {
    std::optional<std::size_t> tab_to_select;
    std::optional<std::size_t> tab_to_pin;
    std::optional<std::size_t> tab_to_close;
    bool activate_pane = false;
};

// `width`: the strip's width in ImGui units (< 0: the available width).
void pane_tab_strip(App& app, PaneSide side, bool pane_active, const ui::ThemePalette& palette, TabStripSlots& slots,
                    float width = -1.0f);

// Applies the slots in their fixed order.
void apply_tab_strip_slots(App& app, PaneSide side, const TabStripSlots& slots);

// A frameless icon button with its top-left corner at `min` (no layout): the icon at
// `points` in `tint`, the button at least `min_points` square (ImGui units: the returned
// `size`); identity "icon_button" + `id` under the ID stack; probe item "button:<probe>"
// (the icon's name when empty). Adds nothing to the layout.
struct IconButtonResult {
    bool clicked = false;
    bool hovered = false;
};
float frameless_icon_button_size(float points, float min_points);
IconButtonResult frameless_icon_button_at(ImVec2 min, ui::IconName icon, float points, ui::Rgba tint, float min_points,
                                          std::string_view id, std::string_view probe = {});

}  // namespace tf
