/*
 * Draws the row of tab chips above a pane, with their pin and close buttons and the new-tab
 * button, and turns clicks into changes of the pane. While drawing, selecting, pinning and closing
 * are only noted in the slots, and apply_tab_strip_slots carries them out afterwards, so the tab
 * list keeps its shape during the loop. The new-tab button acts at once, but after the loop. Chips
 * are laid out by hand from measured widths, left to right, and clipped to the strip.
 */
#include "views/view_tab_strip.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.h"
#include "ui/draw.h"
#include "ui/item.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"
#include "util/lang.h"

namespace tf {
namespace {

using ui::px;

// Rounded down to a whole pixel: top 11, height 28 and item 17 give 16.5, so 16.
float tab_centre(float top, float height, float item) { return std::floor(top + (height - item) * 0.5f); }

}  // namespace

// Side of the square button: an icon of 12 points with a minimum of 16 gives 16 points. The strip
// reserves width with this same function, so the reserved and drawn sizes agree.
float frameless_icon_button_size(float points, float min_points) { return std::max(px(points), px(min_points)); }

// Draws a square button with its top left corner at min and the icon centred in it. The id must be
// unique within the caller's ID scope.
IconButtonResult frameless_icon_button_at(ImVec2 min, ui::IconName icon, float points, ui::Rgba tint, float min_points,
                                          std::string_view id, std::string_view probe) {
    const float side = frameless_icon_button_size(points, min_points);
    const ImVec2 max(min.x + side, min.y + side);
    ImGui::PushID("icon_button");
    // Hashed by explicit length, since a string_view need not end in a zero. The finished id is
    // passed on, so the scope can be popped before the button is made.
    const ImGuiID iid = ImGui::GetID(id.data(), id.data() + id.size());
    ImGui::PopID();
    ui::ButtonFrame look;
    look.framed = false;
    const ui::Response r = ui::button_in(iid, min, max, look);
    const ui::IconImage img = ui::lucide_icon(icon, points, tint);
    img.draw(ImGui::GetWindowDrawList(),
             ImVec2(std::floor(min.x + (side - img.size_px) * 0.5f), std::floor(min.y + (side - img.size_px) * 0.5f)));
    std::string name = "button:";
    // Without a probe name the icon's own name is used: the close button is recorded as
    // "button:close" although its icon is "x".
    name += probe.empty() ? icon.name() : probe;
    if (ui::ProbeItem* it = ui::probe_add(name, min, max)) {
        it->icon = std::string(icon.name());
        it->tint = tint;
        it->size = points;
    }
    return IconButtonResult{r.clicked, r.hovered};
}

void pane_tab_strip(App& app, PaneSide side, bool pane_active, const ui::ThemePalette& palette, TabStripSlots& slots,
                    float width) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // A negative width means all the room left in the window.
    const float avail_w = std::max(1.0f, width < 0 ? ImGui::GetContentRegionAvail().x : width);
    const float strip_h = px(30.0f);
    const float chip_h = px(28.0f);
    const float chip_top = tab_centre(origin.y, strip_h, chip_h);
    const float gap = px(7.0f);
    const float edge = px(10.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The strip's full area is reserved first, so its height and width do not depend on the chips.
    ui::item_size(ImVec2(avail_w, strip_h), 0.0f);
    // Chips that run past the right edge are cut off there; the clip is also intersected with the
    // one already in force.
    ImGui::PushClipRect(origin, ImVec2(origin.x + avail_w, origin.y + strip_h), true);

    Pane& pane = app.pane(side);
    const std::size_t count = pane.tabs.size();
    const std::size_t active = pane.active;
    float x = origin.x;
    for (std::size_t i = 0; i < count; ++i) {
        const Tab& tab = pane.tabs[i];
        const bool is_active = i == active;
        // An icon name that is not found falls back to the folder.
        const ui::IconName kind = ui::IconName::find(tab.location().caption_icon()).value_or(ui::IconName("folder"));
        const ui::Rgba title_colour = is_active ? palette[ui::kSlotText] : palette[ui::kSlotWeak];
        // The accent colour needs both the active tab and the active pane; the active tab of the
        // other pane gets the border colour, and other tabs get none.
        const ui::Rgba underline = !is_active    ? ui::Rgba::transparent()
                                   : pane_active ? palette[ui::kSlotAccent]
                                                 : palette[ui::kSlotBorder];
        const bool show_pin = is_active || tab.pinned;
        // A pinned tab or a pane's last tab shows no close button, and an inactive tab must be
        // selected first.
        const bool show_close = is_active && count >= 2 && !tab.pinned;
        const std::string title = tab_title(tab);
        const ui::Font font = is_active ? ui::Font::family(FontFamily::SansMedium, 13.0f)
                                        : ui::Font::family(FontFamily::Proportional, 13.0f);
        const ImVec2 ts = font.measure(title);
        const ui::IconImage kind_img = ui::lucide_icon(kind, 13.0f, title_colour);
        const float pin_w = frameless_icon_button_size(12.0f, 16.0f);
        const float close_w = frameless_icon_button_size(12.0f, 16.0f);
        // Must add up the same parts, in the same order, as cx walks through below. At one pixel
        // per point with a 13-pixel icon and a title of 60, an active unpinned tab among several
        // takes 10 + 23 + 20 + 60 + 23 + 10 = 146, and an inactive unpinned one 100.
        const float chip_w = edge + (show_pin ? pin_w + gap : 0.0f) + kind_img.size_px + gap + ts.x +
                             (show_close ? gap + close_w : 0.0f) + edge;
        const ImVec2 cmin(x, chip_top), cmax(x + chip_w, chip_top + chip_h);

        ImGui::PushID("tab");
        // The index keeps tabs with equal titles apart.
        ImGui::PushID(static_cast<int>(i));
        // The chip of a tab that is not the active one reacts to clicks as a whole; its
        // pin (drawn after it) takes the clicks where it is.
        if (!is_active) {
            const ui::Response r = ui::click_target(ImGui::GetID("chip"), cmin, cmax, /*allow_overlap=*/true);
            if (r.clicked) {
                slots.tab_to_select = i;
                slots.activate_pane = true;
            }
        }
        std::string pname = "tab:";
        pname += title;
        ui::ProbeItem* chip = ui::probe_add(pname, cmin, cmax);
        if (chip != nullptr) {
            chip->text = title;
            chip->font = font.name;
            chip->size = font.points;
            chip->color = title_colour;
            chip->icon = std::string(kind.name());
            chip->tint = title_colour;
            chip->selected = is_active;
        }
        {
            ui::ProbeScope scope(chip);
            float cx = x + edge;
            if (show_pin) {
                const ui::Rgba pin_tint = tab.pinned ? palette[ui::kSlotAccent] : palette[ui::kSlotWeak];
                const IconButtonResult pin = frameless_icon_button_at(ImVec2(cx, tab_centre(chip_top, chip_h, pin_w)),
                                                                      "pin", 12.0f, pin_tint, 16.0f, "pin");
                // Takes no id, so it has to follow its button directly.
                ui::item_tooltip(
                    tab.pinned ? tr("Detacher cet onglet", "Unpin this tab")
                               : tr("Epingler cet onglet (protege une connexion distante d'une fermeture par megarde)",
                                    "Pin this tab (protects a remote connection from an accidental close)"));
                // Activates neither the tab nor the pane: a background tab can be pinned or
                // unpinned where it is.
                if (pin.clicked) slots.tab_to_pin = i;
                cx += pin_w + gap;
            }
            const ImVec2 kat(cx, tab_centre(chip_top, chip_h, kind_img.size_px));
            kind_img.draw(dl, kat);
            if (ui::ProbeItem* it =
                    ui::probe_add("icon", kat, ImVec2(kat.x + kind_img.size_px, kat.y + kind_img.size_px))) {
                it->icon = std::string(kind.name());
                it->tint = title_colour;
                it->size = 13.0f;
            }
            cx += kind_img.size_px + gap;
            ui::draw_text(dl, font, ImVec2(cx, tab_centre(chip_top, chip_h, ts.y)), title_colour, title, "title");
            cx += ts.x;
            if (show_close) {
                cx += gap;
                const IconButtonResult close =
                    frameless_icon_button_at(ImVec2(cx, tab_centre(chip_top, chip_h, close_w)), "x", 12.0f,
                                             palette[ui::kSlotWeak], 16.0f, "close", "close");
                // Only noted: removing the tab here would leave the reference tab and the saved
                // count stale for the rest of the loop.
                if (close.clicked) slots.tab_to_close = i;
            }
            const ImVec2 umin(cmin.x, cmax.y - px(2.0f));
            if (underline.a > 0) dl->AddRectFilled(umin, cmax, ui::col(underline));
            // Recorded for inactive tabs too, with the transparent colour, although nothing is
            // drawn for them.
            if (ui::ProbeItem* it = ui::probe_add("underline", umin, cmax)) it->color = underline;
        }
        ImGui::PopID();
        ImGui::PopID();
        x += chip_w;
    }

    // "+": a new tab on the active tab's folder, at once.
    const float plus_w = frameless_icon_button_size(13.0f, 20.0f);
    const IconButtonResult plus = frameless_icon_button_at(ImVec2(x, tab_centre(origin.y, strip_h, plus_w)), "plus",
                                                           13.0f, palette[ui::kSlotWeak], 20.0f, "new_tab", "new_tab");
    ui::item_tooltip(tr("Nouvel onglet (Ctrl+T)", "New tab (Ctrl+T)"));
    if (plus.clicked) {
        // No reference into the tab list is in use any more, so the list may grow. The new chip
        // appears on the next frame.
        duplicate_active_tab(pane, app.config.show_hidden);
        slots.activate_pane = true;
    }
    ImGui::PopClipRect();
}

// The indices are those of the strip as drawn, so closing comes last: it would shift the tabs that
// the other two refer to. Selecting and pinning ignore an index beyond the current list.
void apply_tab_strip_slots(App& app, PaneSide side, const TabStripSlots& slots) {
    Pane& pane = app.pane(side);
    if (slots.tab_to_select && *slots.tab_to_select < pane.tabs.size()) pane.active = *slots.tab_to_select;
    if (slots.tab_to_pin && *slots.tab_to_pin < pane.tabs.size())
        pane.tabs[*slots.tab_to_pin].pinned = !pane.tabs[*slots.tab_to_pin].pinned;
    // close_tab hands its message to the callback, which puts it in the app's status.
    if (slots.tab_to_close)
        close_tab(pane, *slots.tab_to_close, [&app](std::string text) { set_status_message(app, std::move(text)); });
    // Set by selecting a tab or opening a new one, so working in a pane's strip also makes that
    // pane the active one.
    if (slots.activate_pane) app.active_side = side;
}

}  // namespace tf
