/*
 * Draws the path row of a pane, the filter badge and the placeholder that stands where rows would
 * be. The path field edits the tab's own text; when it reports a submit, that text is resolved
 * against the tab's location and either moves the tab at once or is put back with an alert. Other
 * clicks are only noted in the slot structs for the caller to act on. Widths are measured before
 * anything is drawn, so the measuring code must use the same fonts and paddings as the widgets it
 * stands for.
 */
#include "views/view_path_bar.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app.h"
#include "pane/listing.h"
#include "pane/navigation.h"
#include "pane/typed_path.h"
#include "platform/fs_probe.h"
#include "ui/draw.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/item.h"
#include "ui/style.h"
#include "ui/text_field.h"
#include "ui/widgets.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

using ui::px;

// Top of an item centred in a band, rounded down to a whole pixel: top 100, height 28 and item 17
// give 105.5, so 105.
float centre(float top, float height, float item) { return std::floor(top + (height - item) * 0.5f); }

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so an accented letter stored
// in two bytes counts once.
std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Strips ASCII white space only. The result is a view into the caller's storage, and blank text
// gives an empty view.
std::string_view trim_ws(std::string_view s) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

// Measures a status badge as ui::status_badge lays it out.
float badge_width(ui::OptIcon icon, std::string_view text) {
    // The font size, icon size and paddings must follow the badge widget, or the room kept for it
    // no longer fits. At one pixel per point, a 10-pixel icon and 60 pixels of text give 14 + 15 +
    // 60 = 89.
    const ui::Font font = ui::Font::family(FontFamily::Proportional, 11.5f);
    const float iw = icon ? ui::lucide_icon(*icon, 10.0f, ui::Rgba{}).size_px + px(5.0f) : 0.0f;
    return std::ceil(px(7.0f) * 2 + iw + font.measure(text).x);
}

// Puts the cursor at x and lays out `draw` centred in a band, leaving the cursor as it was.
void centred_x(float x) { ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y)); }

}  // namespace

std::string item_count_text(std::size_t n) {
    return ui_is_english() ? fmt::format("{} items", n) : fmt::format("{} elements", n);
}

void path_bar_submit(Tab& tab, bool show_hidden, PathBarSlots& slots) {
    // A real copy, not a view: path_text is overwritten below while the alert still quotes what
    // was typed.
    const std::string typed(trim_ws(tab.path_text));
    // A local tab reads a relative path from its own folder, not from the process's.
    const bool local = tab.location().allows().local_paths;
    const std::filesystem::path target = path_from_utf8(local ? typed_folder_path(typed, path_utf8(tab.path)) : typed);
    // Blank text never reaches the folder test; it takes the same way out as a path that is not a
    // folder.
    if (!typed.empty() && platform::is_existing_folder(target)) {
        if (tab.archive && !tab.location().holds(tab, target)) {
            // A real folder typed inside an archive: the tab leaves the archive for it, as
            // its way out of the archive does (both histories emptied).
            tab.leave_location();
            // tab_list_afresh is given no path, so the tab must hold the new one before it is
            // called.
            tab.path = target;
            tab.back.clear();
            tab.forward.clear();
            tab_list_afresh(tab, show_hidden);
        } else {
            // Everything else, including a folder inside the open archive, is ordinary navigation.
            tab_navigate_to(tab, target, show_hidden);
        }
        // The field then shows the location as the tab names it, not the spelling that was typed.
        tab.path_text = tab_location_text(tab);
        return;
    }
    tab.path_text = tab_location_text(tab);
    slots.path_alert = std::pair<std::string, std::string>(
        std::string(tr("Chemin introuvable", "Path not found")),
        ui_is_english() ? fmt::format("\"{}\" is not an accessible folder.", typed)
                        : fmt::format("\"{}\" n'est pas un dossier accessible.", typed));
}

// Places its parts by absolute position inside a row 28 points high, then reserves the whole row
// as one item, so the layout below does not depend on what was drawn.
void pane_path_bar(App& app, PaneSide side, std::size_t n, bool focus_now, bool show_hidden,
                   const ui::ThemePalette& palette, PathBarSlots& slots) {
    Tab& tab = active_tab(app.pane(side));
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float avail_w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const float row_h = px(28.0f);
    const float gap = px(6.0f);
    const std::string count = item_count_text(n);
    const ui::Font count_font = ui::Font::family(FontFamily::Proportional, 11.5f);
    const std::string_view ro = tr("lecture seule", "read-only");
    // A location that takes no change wears the read-only badge.
    const bool read_only = !tab.location().allows().write;
    const float badge_w = read_only ? badge_width("lock", ro) : 0.0f;
    // Room for the count is estimated at 6.5 points a character plus 14: "128 items" has 9
    // characters and takes 72.5 points. The count itself is later placed by its measured width.
    float field_w = avail_w - px(6.5f * static_cast<float>(code_points(count)) + 14.0f);
    if (read_only) field_w -= badge_w + gap;  // the badge keeps its own room left of the count
    // In a narrow pane the subtractions can go below zero; the field still gets 40 points.
    field_w = std::max(field_w, px(40.0f));

    ImFont* mono = named_font(FontFamily::MonoMedium, 12.5f);
    // The font goes on before the frame height is asked for, because ImGui derives that height
    // from the current font.
    ImGui::PushFont(mono);
    const float field_h = ImGui::GetFrameHeight();
    ImGui::SetCursorScreenPos(ImVec2(pos.x, centre(pos.y, row_h, field_h)));
    ui::TextFieldOptions opts;
    opts.width = field_w;
    opts.request_focus = focus_now;
    // The id differs by side, which keeps the two panes' fields apart.
    const ui::TextFieldResult r =
        ui::text_field(side == PaneSide::Left ? "path_left" : "path_right", tab.path_text, opts);
    ImGui::PopFont();
    if (ui::ProbeItem* it = ui::probe_last_item()) {
        it->font = font_family_name(FontFamily::MonoMedium);
        it->size = 12.5f;
    }
    if (r.response.clicked) slots.activate_pane = true;
    // May change the tab in mid-draw. The count and the read-only state were taken earlier, so
    // this frame still shows the old ones.
    if (r.submitted) path_bar_submit(tab, show_hidden, slots);

    // Right end, right to left: the count, then the read-only badge.
    const ImVec2 cs = count_font.measure(count);
    const float count_x = pos.x + avail_w - cs.x;
    ui::draw_text(ImGui::GetWindowDrawList(), count_font, ImVec2(count_x, centre(pos.y, row_h, cs.y)),
                  palette[ui::kSlotWeak], count, "item_count");
    if (read_only) {
        const float bh = ui::interact_height() + px(2.0f);
        // Worked back from the count: with the row at 0 and 400 wide, a count of 50, a gap of 6
        // and a badge of 89, the count starts at 350 and the badge at 255.
        ImGui::SetCursorScreenPos(ImVec2(count_x - gap - badge_w, centre(pos.y, row_h, bh)));
        const ui::Rgba warn = palette[ui::kSlotWarning];
        ui::status_badge("lock", ro, warn, warn.with_alpha(40));
    }
    // Back to the row's start, since the parts above moved the cursor.
    ImGui::SetCursorScreenPos(pos);
    ImGui::Dummy(ImVec2(avail_w, row_h));
}

void pane_filter_box(const Tab& tab, std::size_t shown, std::size_t total, const ui::ThemePalette& palette) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    centred_x(start.x + px(10.0f));
    // The escaped bytes are a middle dot in UTF-8, so the badge reads like "txt · 3 of 40".
    const std::string text = ui_is_english() ? fmt::format("{} \xC2\xB7 {} of {}", tab.filter, shown, total)
                                             : fmt::format("{} \xC2\xB7 {} sur {}", tab.filter, shown, total);
    ui::status_badge("filter", text, palette[ui::kSlotAccent], palette[ui::kSlotAccentFill]);
    // Must be read right after the badge, while it is still ImGui's last item.
    const float badge_h = ImGui::GetItemRectSize().y;
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x);
    const ui::Font hint_font = ui::Font::family(FontFamily::Proportional, 11.5f);
    const ImVec2 hs = hint_font.measure(tr("(Echap pour effacer)", "(Escape to clear)"));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(at.x, centre(at.y, badge_h, hs.y)));
    ui::label(tr("(Echap pour effacer)", "(Escape to clear)"), palette[ui::kSlotWeak], hint_font, "filter_hint");
}

// The states are tested in order: an error wins over a listing in progress, and the empty text
// appears only when neither holds.
void empty_folder_placeholder(const std::optional<std::string>& error, bool has_parent_row, bool read_only,
                              bool listing, const ui::ThemePalette& palette, PlaceholderSlots& slots) {
    const float left = ImGui::GetCursorScreenPos().x;
    const float avail_w = ImGui::GetContentRegionAvail().x;
    const float avail_h_pts = ImGui::GetContentRegionAvail().y / px(1.0f);
    // Works in points, like the other spacings here: 400 free points give (400 - 110) / 2 = 145
    // above the icon, and a short pane still gets 12.
    ui::add_space(std::max(avail_h_pts - 110.0f, 24.0f) * 0.5f);
    // Measures from the left edge saved at the start, because each call moves the cursor. Content
    // wider than the pane starts at that edge.
    auto at_centre = [&](float width) { centred_x(left + std::max(0.0f, (avail_w - width) * 0.5f)); };
    auto icon = [&](ui::IconName name, ui::Rgba tint) {
        const ui::IconImage img = ui::lucide_icon(name, 22.0f, tint);
        at_centre(img.size_px);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        img.show();
        if (ui::ProbeItem* it = ui::probe_add("placeholder_icon", p, ImVec2(p.x + img.size_px, p.y + img.size_px))) {
            it->icon = std::string(name.name());
            it->tint = tint;
            it->size = 22.0f;
        }
    };
    auto text = [&](std::string_view s, ui::Rgba colour, const ui::Font& font, std::string_view probe) {
        at_centre(font.measure(s).x);
        ui::label(s, colour, font, probe);
    };
    auto button = [&](std::string_view s) {
        // As icon_text_button lays it out: the text plus the button padding.
        at_centre(std::ceil(2 * ui_style().button_padding.x + ui::Font::body().measure(s).x));
        return ui::icon_text_button(palette[ui::kSlotClear], palette[ui::kSlotText], std::nullopt, s).clicked;
    };
    if (error) {
        icon("shield-alert", palette[ui::kSlotWarning]);
        ui::add_space(8.0f);
        text(tr("Acces refuse", "Access denied"), palette[ui::kSlotText], ui::Font::body(), "placeholder_title");
        ui::add_space(3.0f);
        text(*error, palette[ui::kSlotWeak], ui::Font::family(FontFamily::MonoMedium, 11.5f), "placeholder_error");
        ui::add_space(10.0f);
        // The button is drawn only if there is a parent row, as the second operand is not
        // evaluated otherwise.
        if (has_parent_row && button(tr("Revenir au dossier parent", "Back to parent folder"))) slots.go_parent = true;
    } else if (listing) {
        icon("loader-circle", palette[ui::kSlotWeak]);
        ui::add_space(8.0f);
        text(tr("Lecture du dossier\u2026", "Listing\u2026"), palette[ui::kSlotWeak], ui::Font::body(),
             "placeholder_title");
    } else {
        icon("folder-open", palette[ui::kSlotWeak]);
        ui::add_space(8.0f);
        text(tr("Ce dossier est vide", "This folder is empty"), palette[ui::kSlotWeak], ui::Font::body(),
             "placeholder_title");
        if (!read_only) {
            ui::add_space(10.0f);
            if (button(tr("Nouveau dossier", "New folder"))) slots.new_folder = true;
        }
    }
}

}  // namespace tf
