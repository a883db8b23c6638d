/*
 * Derives each font from the UI style at the moment of the call, keeping none, and lays dialog
 * text out as toolkit items. The wrapped label measures, reserves and paints its own box, while
 * the centred one only shifts the cursor and leaves the rest to ui::label.
 */
#include "shell/dialog_text.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/fonts.h"
#include "ui/item.h"
#include "ui/style.h"

namespace tf {

using ui::px;

ui::Font small_font() { return ui::Font::family(text_style_family(TextStyle::Small), ui_style().text_sizes.small); }
ui::Font heading_font() {
    return ui::Font::family(text_style_family(TextStyle::Heading), ui_style().text_sizes.heading);
}
ui::Font monospace_font() {
    return ui::Font::family(text_style_family(TextStyle::Monospace), ui_style().text_sizes.monospace);
}
ui::Font strong_font(const ui::Font& base) { return ui::Font::family(FontFamily::SansSemiBold, base.points); }

ui::Rgba weak_text_colour() { return ui::Rgba::from_u32(ImGui::ColorConvertFloat4ToU32(ui_style().colors.weak_text)); }

void wrapped_label(std::string_view text, ui::Rgba colour, const ui::Font& font, std::string_view probe_name) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // At least 1, since ImGui takes a wrap width of 0 as no wrapping at all.
    const float wrap = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImFont* f = font.font != nullptr ? font.font : ImGui::GetFont();
    const ImVec2 size = f->CalcTextSizeA(font.size_px, FLT_MAX, wrap, text.data(), text.data() + text.size());
    const ImVec2 max(pos.x + size.x, pos.y + std::max(size.y, font.size_px));
    ui::item_size(ImVec2(max.x - pos.x, max.y - pos.y), 0.0f);
    // When this returns false only the painting is skipped: the space is already reserved and the
    // probe entry below is still offered.
    if (ui::item_add(pos, max, 0)) {
        fonts_note_text(f, text);
        ImGui::GetWindowDrawList()->AddText(f, font.size_px, pos, ui::col(colour), text.data(),
                                            text.data() + text.size(), wrap);
    }
    if (ui::ProbeItem* it = ui::probe_add(probe_name, pos, max)) {
        it->text = std::string(text);
        it->font = font.name;
        it->size = font.points;
        it->color = colour;
    }
}

void centred_label(std::string_view text, ui::Rgba colour, const ui::Font& font, std::string_view probe_name) {
    const float avail = ImGui::GetContentRegionAvail().x;
    const float w = font.measure(text).x;
    // With 200 available and a text 81 wide the shift is floor(59.5) = 59, a whole number; a text
    // wider than the space gets 0 and starts at the cursor.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, std::floor((avail - w) * 0.5f)));
    ui::label(text, colour, font, probe_name);
}

void min_content_width(float points) { ui::extend_content_width(px(points)); }

}  // namespace tf
