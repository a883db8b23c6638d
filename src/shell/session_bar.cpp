/*
 * Draws the row of session tabs with its two buttons, and the body of the dialog that names a
 * session. Drawing changes no session: session_bar reads a const App and records requests in
 * SessionBarActions, which apply_session_bar_actions must then receive to carry them out. The
 * dialog works in a similar way, reporting through `result` and `close` while it edits the
 * caller's name in place. Slots count from 0 in the code and from 1 on screen. Sizes are computed
 * before drawing, because the row placers need them to hand out positions.
 */
#include "shell/session_bar.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app.h"
#include "app/sessions.h"
#include "dialogs/file_dialogs.h"
#include "shell/dialog_text.h"
#include "ui/draw.h"
#include "ui/icons.h"
#include "ui/item.h"
#include "ui/question_focus.h"
#include "ui/row_layout.h"
#include "ui/style.h"
#include "ui/text_field.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"
#include "util/lang.h"

namespace tf {
namespace {

using ui::px;

// One session tab at the cursor of `row`; fills the actions of its click and its menu.
void session_tab(RowPlacer& row, const ui::ThemePalette& palette, std::size_t slot, const TabSession& session,
                 bool active, SessionBarActions& actions) {
    const ui::Rgba text_colour = active ? palette[ui::kSlotText] : palette[ui::kSlotWeak];
    const ui::Font name_font = ui::Font::family(active ? FontFamily::SansMedium : FontFamily::Proportional, 13.0f);
    const ui::Font number_font = ui::Font::family(FontFamily::MonoMedium, 10.5f);
    const std::string number = std::to_string(slot + 1);
    const ui::IconImage icon = ui::lucide_icon("layout-grid", 13.0f, text_colour);
    const ImVec2 name_size = name_font.measure(session.name);
    const ImVec2 number_size = number_font.measure(number);
    const float edge = px(11.0f), gap = px(7.0f);
    // The tallest part sets the height, with 28 points as the minimum, so a larger font grows the
    // tab rather than spilling out of it.
    const float height = std::max({px(28.0f), icon.size_px, name_size.y, number_size.y});
    // Rounded up so that fractional text widths still fit. At one pixel per point, an icon of 13,
    // a name of 60.4 and a number of 6.2 give 11 + 13 + 7 + 60.4 + 7 + 6.2 + 11 = 115.6, hence
    // 116.
    const ImVec2 size(std::ceil(edge + icon.size_px + gap + name_size.x + gap + number_size.x + edge), height);

    const ImVec2 min = row.place(size);
    const ImVec2 max(min.x + size.x, min.y + size.y);
    // The identity depends on the slot and not on the name, so two sessions may share a name and a
    // rename keeps the tab's identity. It also gives each tab its own "menu" popup, which is why
    // the IDs are popped only after the popup has been handled.
    ImGui::PushID("session_tab");
    ImGui::PushID(static_cast<int>(slot));
    ui::item_size(size, 0.0f);
    const ui::Response r = ui::click_target(ImGui::GetID("tab"), min, max, /*allow_overlap=*/false);
    ui::ProbeItem* it = ui::probe_add(fmt::format("session_tab:{}", slot + 1), min, max);
    if (it != nullptr) {
        it->text = session.name;
        it->font = name_font.name;
        it->size = 13.0f;
        it->color = text_colour;
        it->selected = active;
    }
    ui::item_tooltip(session_tab_tooltip(slot, session.saved_at));
    {
        ui::ProbeScope scope(it);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // Rounding down to whole pixels keeps the icon and the texts from being drawn at
        // fractional heights.
        auto centred = [&](float h) { return std::floor(min.y + (height - h) * 0.5f); };
        float x = min.x + edge;
        icon.draw(dl, ImVec2(x, centred(icon.size_px)));
        x += icon.size_px + gap;
        ui::draw_text(dl, name_font, ImVec2(x, centred(name_size.y)), text_colour, session.name, "name");
        x += name_size.x + gap;
        ui::draw_text(dl, number_font, ImVec2(x, centred(number_size.y)), palette[ui::kSlotWeak], number, "number");
        // The underline of the active session, transparent on the others.
        const ui::Rgba underline = active ? palette[ui::kSlotAccent] : ui::Rgba::transparent();
        // A transparent underline is not painted, yet the probe entry below is still added with
        // its colour.
        if (underline.a > 0) dl->AddRectFilled(ImVec2(min.x, max.y - px(2.0f)), max, ui::col(underline));
        if (ui::ProbeItem* u = ui::probe_add("underline", ImVec2(min.x, max.y - px(2.0f)), max)) u->color = underline;
    }
    // Only recorded here: restoring at once would change the sessions while session_bar is still
    // walking through them.
    if (r.clicked) actions.restore_slot = slot;
    // OpenPopup and BeginPopup must see the same ID stack, otherwise the menu would be opened
    // under one identity and looked up under another.
    if (r.secondary_clicked) ImGui::OpenPopup("menu");
    if (ImGui::BeginPopup("menu")) {
        ui::ProbeScope scope("session_menu");
        if (ui::menu_item_row(palette, "pencil", tr("Renommer", "Rename"), std::nullopt).clicked) {
            actions.rename_slot = slot;
            ImGui::CloseCurrentPopup();
        }
        if (ui::menu_item_row(palette, "trash-2", tr("Supprimer", "Delete"), std::nullopt).clicked) {
            actions.delete_slot = slot;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
    ImGui::PopID();
}

// The frameless "Save layout" button: "save" 12 and the text at 12, both in slot 6.
ImVec2 save_layout_size(const ui::Font& font, std::string_view text) {
    // Computes the size before the button exists, as the right-aligned row needs it first. The
    // icon size, the gap and the frameless look must stay the same as in save_layout_button, or
    // the reserved place and the button differ. A text of 70 by 14 gives a content of 12 + 4 + 70
    // = 86 by 14, to which the frame's own size rule is applied.
    const ImVec2 ts = font.measure(text);
    ui::ButtonFrame look;
    look.framed = false;
    return ui::button_frame_size(ImVec2(px(12.0f) + px(4.0f) + ts.x, std::max(px(12.0f), ts.y)), look);
}

bool save_layout_button(const ui::ThemePalette& palette, const ui::Font& font, std::string_view text) {
    const ui::IconImage icon = ui::lucide_icon("save", 12.0f, palette[ui::kSlotText]);
    const ImVec2 ts = font.measure(text);
    const ImVec2 content(icon.size_px + px(4.0f) + ts.x, std::max(icon.size_px, ts.y));
    ui::ButtonFrame look;
    look.framed = false;
    ImVec2 at;
    // `at` receives the position of the content within the button; the icon and the text are drawn
    // from there, each centred on the content's height.
    const ui::Response r = ui::button_frame(ImGui::GetID("save_layout"), content, look, &at);
    ui::ProbeItem* it = ui::probe_add("button:save_layout", r.min, r.max);
    if (it != nullptr) {
        it->text = std::string(text);
        it->icon = "save";
        it->color = palette[ui::kSlotText];
        it->size = 12.0f;
    }
    ui::ProbeScope scope(it);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    icon.draw(dl, ImVec2(at.x, std::floor(at.y + (content.y - icon.size_px) * 0.5f)));
    ui::draw_text(dl, font, ImVec2(at.x + icon.size_px + px(4.0f), std::floor(at.y + (content.y - ts.y) * 0.5f)),
                  palette[ui::kSlotText], text);
    return r.clicked;
}

}  // namespace

std::string session_tab_tooltip(std::size_t slot, std::string_view saved_at) {
    // Slot 0 reads "Ctrl+Shift+1". The format string is chosen by language at run time, hence
    // fmt::runtime.
    return fmt::format(fmt::runtime(tr("Ctrl+Maj+{} - enregistree le {}", "Ctrl+Shift+{} - saved on {}")), slot + 1,
                       saved_at);
}

void session_bar(const App& app, const ui::ThemePalette& palette, SessionBarActions& actions) {
    // Takes the height that is left in the panel, but at least that of an interactive control.
    const RowBand band = take_row(std::max(ImGui::GetContentRegionAvail().y, ui::interact_height()));
    RowPlacer row(RowPlacer::From::Left, band.left, band.top, band.height, 0.0f);
    const auto& sessions = app.config.sessions;
    // Bounded by the list's real size as well as by the slot count, so a shorter list is not read
    // past its end.
    for (std::size_t i = 0; i < kSessionSlots && i < sessions.size(); ++i) {
        // Empty slots leave no gap, but the others keep their numbers: with slots 0 and 2 filled,
        // the tabs show 1 and 3.
        if (!sessions[i]) continue;
        const bool active = app.config.active_session && *app.config.active_session == i;
        session_tab(row, palette, i, *sessions[i], active, actions);
    }
    {
        ui::ButtonFrame look;
        look.framed = false;
        look.min_size = px(ImVec2(20.0f, 20.0f));
        row.place(ui::button_frame_size(px(ImVec2(13.0f, 13.0f)), look));
        ImGui::PushID("new_session");
        const ui::Response r = ui::lucide_icon_image("plus", palette[ui::kSlotWeak]);
        ImGui::PopID();
        ui::item_tooltip(
            tr("Nouvelle session (enregistre la disposition actuelle)", "New session (saves the current layout)"));
        if (r.clicked) actions.new_session = true;
    }
    {
        const ui::Font font = ui::Font::family(FontFamily::Proportional, 12.0f);
        const std::string_view text = tr("Enregistrer la disposition", "Save layout");
        // A second placer over the same band, working from its right end, so the button's position
        // does not depend on how many tabs there are. The 8 points are the margin at the edge.
        RowPlacer right(RowPlacer::From::Right, band.right, band.top, band.height, 0.0f);
        right.space(px(8.0f));
        right.place(save_layout_size(font, text));
        // Saving replaces the active session, so without one there is nothing to replace. The flag
        // is read once, so that BeginDisabled and EndDisabled stay paired.
        const bool enabled = app.config.active_session.has_value();
        if (!enabled) ImGui::BeginDisabled();
        const bool clicked = save_layout_button(palette, font, text);
        if (!enabled) ImGui::EndDisabled();
        // A disabled item is not hovered: its tooltip shows only while it can be clicked.
        ui::item_tooltip(tr("Remplace la session active par la disposition courante des deux panneaux",
                            "Replaces the active session with the current layout of both panes"));
        if (enabled && clicked) actions.save_layout = true;
    }
    end_row(band);
}

void apply_session_bar_actions(App& app, const SessionBarActions& actions) {
    // Tests whether a slot was recorded, not its value: slot 0 is a valid request. The requests
    // are independent of each other, and several may be carried out in one call.
    if (actions.restore_slot) restore_session(app, *actions.restore_slot);
    if (actions.new_session) begin_new_session(app);
    if (actions.save_layout) save_active_session(app);
    if (actions.rename_slot) begin_session_rename(app, *actions.rename_slot);
    if (actions.delete_slot) delete_session(app, *actions.delete_slot);
}

// Called once per frame while the dialog is shown. `close` is only ever set to true and `result`
// is written only on confirmation, so cancelling leaves `result` alone. Edits to `session_name`
// reach the caller immediately, even when the dialog is cancelled afterwards.
void save_session_dialog(std::string_view title, bool& close, bool is_new, std::string& session_name,
                         std::string_view confirm_label, std::optional<DialogAction>& result, std::size_t slot) {
    const ui::ThemePalette palette = ui::theme_palette(style_is_dark());
    min_content_width(320.0f);
    if (ui::dialog_header(palette, "layout-grid", palette[ui::kSlotAccent], title)) close = true;
    if (is_new)
        ui::label(tr("Enregistre les onglets locaux des deux panneaux, leur tri et le mode d'affichage courants sous "
                     "ce nom.",
                     "Saves the local tabs of both panes, their sort order and the current view mode under this name."),
                  weak_text_colour(), ui::Font::body(), "explanation");

    // The field has the keyboard from the first frame on and takes it back whenever nothing
    // else holds it. It asks only while nothing is active: the toolkit grants the request in
    // the next frame, and granting it while the pointer presses a button elsewhere (another
    // session tab, a pane's menu) would cancel that click. Nor does it take it from a button
    // that Tab has put the focus on.
    ui::TextFieldOptions options;
    options.request_focus = ui::active_id() == 0 && !ui::navigation_focus_in_current_window();
    const ui::TextFieldResult field = ui::text_field("session_name", session_name, options);
    // Both Enter keys count, and the false argument ignores key repeat, so a key held down does
    // not count again.
    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
    // Both conditions are needed: the field also gives up the keyboard on Tab or a click
    // elsewhere, and Enter may be meant for a focused button such as Cancel.
    bool confirmed = (field.submitted || field.deactivated) && enter;

    ui::add_space(4.0f);
    ui::separator(6.0f);
    ui::add_space(6.0f);
    // Filled from the right, so the confirm button, placed first, ends up at the right edge with
    // Cancel to its left. Each place is sized from the same label as the button drawn in it.
    RightToLeftRow row(ui::interact_height());
    row.place(dialog_button_size(std::nullopt, confirm_label));
    if (ui::icon_text_button(palette[ui::kSlotAccent], palette[ui::kSlotOnAccent], std::nullopt, confirm_label).clicked)
        confirmed = true;
    const std::string_view cancel = tr("Annuler", "Cancel");
    row.place(dialog_button_size(std::nullopt, cancel));
    if (ui::icon_text_button(ui::Rgba::transparent(), palette[ui::kSlotText], std::nullopt, cancel).clicked)
        close = true;
    row.end();

    // Enter and the button meet here, so both produce the same result; `slot` and `is_new` are
    // passed on unchanged for whoever handles the action.
    if (confirmed) {
        result = action::SessionName{session_name, slot, is_new};
        close = true;
    }
}

}  // namespace tf
