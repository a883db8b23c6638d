/*
 * Draws a pane's row of command buttons and runs the command that was clicked. toolbar_fit() turns
 * a row width into a ToolbarFit using the sums in toolbar_width(), and pane_toolbar() draws with
 * that result, so both must count the same buttons, gaps and dividers. While drawing, a click only
 * records a command, whether it comes from the row or from the overflow menu. The command runs
 * after the last widget, once the pane has been made the active one.
 */
#include "views/view_toolbar.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/actions/clipboard.h"
#include "app/app.h"
#include "pane/listing.h"
#include "pane/navigation.h"
#include "ui/draw.h"
#include "ui/widgets.h"
#include "util/lang.h"

namespace tf {

std::string_view other_pane_name(PaneSide side) {
    return side == PaneSide::Left ? tr("droit", "right") : tr("gauche", "left");
}

namespace {

constexpr float kButtonGapPoints = 2.0f;
// Must equal the number of entries with divider_before set in pane_toolbar(). Their buttons (new
// folder, copy, connect) also belong to the narrow row, so the count serves both layouts.
constexpr int kDividers = 3;
// The narrow toolbar: ten commands and the menu button of the others.
constexpr int kWideButtons = 12, kNarrowButtons = 11;

}  // namespace

// One button's width, measured with the "copy" icon, stands for all of them. With 30-unit buttons
// and px() leaving values as they are, the full row takes 12*30 + 11*2 + 3*9 = 409 and the narrow
// one 11*30 + 10*2 + 3*9 = 377.
float toolbar_width(bool wide, float padding_x) {
    using ui::px;
    const int n = wide ? kWideButtons : kNarrowButtons;
    const float button = ui::toolbar_icon_button_size("copy", {}, padding_x).x;
    return static_cast<float>(n) * button + static_cast<float>(n - 1) * px(kButtonGapPoints) +
           static_cast<float>(kDividers) * px(9.0f);
}

// Tries the layouts from roomiest to tightest and keeps the style's own padding (-1) as long as
// one of the first two fits.
ToolbarFit toolbar_fit(float width) {
    if (width >= toolbar_width(true)) return {true, -1.0f};
    if (width >= toolbar_width(false)) return {false, -1.0f};
    // The padding that makes the narrow toolbar fit, never below what a 24-point button has.
    const float icon = ui::px(16.0f), min_button = ui::px(24.0f);
    // What padding cannot shrink: the ten gaps and the three dividers, 10*2 + 3*9 = 47 when px()
    // leaves values as they are.
    const float fixed = static_cast<float>(kNarrowButtons - 1) * ui::px(kButtonGapPoints) +
                        static_cast<float>(kDividers) * ui::px(9.0f);
    // Rounded down so that eleven buttons cannot add up to more than the row. For a width of 344,
    // (344 - 47) / 11 = 27, which leaves 5.5 of padding on each side of a 16-unit icon. For 300 it
    // gives 23, so the lower limit of (24 - 16) / 2 = 4 applies and some buttons will have to move
    // into the menu.
    const float button = std::floor((width - fixed) / static_cast<float>(kNarrowButtons));
    return {false, std::max((min_button - icon) * 0.5f, (button - icon) * 0.5f)};
}

// `fit` should come from toolbar_fit() for the row about to be drawn: with fit.wide set there is
// no room check, and no button goes to the menu.
void pane_toolbar(App& app, PaneSide side, const ui::ThemePalette& palette, bool can_go_back, bool can_go_forward,
                  bool show_hidden, ToolbarFit fit, std::string_view other) {
    using ui::px;
    const bool wide = fit.wide;
    enum class Cmd {
        None,
        Back,
        Forward,
        Parent,
        Refresh,
        NewFolder,
        NewFile,
        Rename,
        Delete,
        Copy,
        Move,
        Zip,
        Connect
    };
    Cmd cmd = Cmd::None;
    struct Button {
        ui::IconName icon;
        std::string tooltip;
        bool enabled;
        Cmd cmd;
        bool divider_before = false;
        bool narrow = true;  // in the narrow toolbar's row
    };
    const std::string copy_tip = ui_is_english() ? fmt::format("Copy to the {} pane (F5)", other)
                                                 : fmt::format("Copier vers le panneau {} (F5)", other);
    const std::string move_tip = ui_is_english() ? fmt::format("Move to the {} pane (F6)", other)
                                                 : fmt::format("Deplacer vers le panneau {} (F6)", other);
    // The order here is the order on screen and in the menu. The tooltip is also the button's
    // label in the menu, so it has to make sense without the icon.
    const Button buttons[] = {
        {"arrow-left", std::string(tr("Precedent (Alt+Gauche)", "Back (Alt+Left)")), can_go_back, Cmd::Back},
        {"arrow-right", std::string(tr("Suivant (Alt+Droite)", "Forward (Alt+Right)")), can_go_forward, Cmd::Forward},
        {"arrow-up", std::string(tr("Dossier parent (Retour arriere)", "Parent folder (Backspace)")), true,
         Cmd::Parent},
        {"rotate-cw", std::string(tr("Actualiser (Ctrl+R)", "Refresh (Ctrl+R)")), true, Cmd::Refresh},
        {"folder-plus", std::string(tr("Nouveau dossier (F7)", "New folder (F7)")), true, Cmd::NewFolder, true},
        {"file-plus", std::string(tr("Nouveau fichier", "New file")), true, Cmd::NewFile, false, false},
        {"pencil", std::string(tr("Renommer (F2)", "Rename (F2)")), true, Cmd::Rename},
        {"trash-2", std::string(tr("Supprimer (Suppr)", "Delete (Del)")), true, Cmd::Delete},
        {"copy", copy_tip, true, Cmd::Copy, true},
        {"scissors", move_tip, true, Cmd::Move},
        {"archive", std::string(tr("Compresser la selection en ZIP", "Compress selection to ZIP")), true, Cmd::Zip,
         false, false},
        {"globe",
         std::string(tr("Connexion FTP/SFTP/WebDAV dans ce panneau (Ctrl+N)",
                        "FTP/SFTP/WebDAV connection in this pane (Ctrl+N)")),
         true, Cmd::Connect, true},
    };
    const float button_w = ui::toolbar_icon_button_size("copy", {}, fit.padding_x).x;
    const float gap = px(kButtonGapPoints), divider_w = px(9.0f);
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    // Points into `buttons`, which lives until the function returns. In the narrow layout it holds
    // at least the two entries with narrow = false, so the menu button is drawn there every time.
    std::vector<const Button*> overflow;
    bool first = true, cut = false;
    const ui::Rgba fill = palette[ui::kSlotClear];
    ImGui::PushID("toolbar");
    for (const Button& b : buttons) {
        if (!wide && !b.narrow) {
            overflow.push_back(&b);
            continue;
        }
        // Without room for it and the menu button after it, the button goes into the menu.
        const float x = first ? ImGui::GetCursorScreenPos().x : ImGui::GetItemRectMax().x + gap;
        // The divider is not drawn yet at this point, so its width is added by hand. No divider is
        // drawn in front of the row's first button.
        const float lead = b.divider_before && !first ? divider_w : 0.0f;
        // The narrow row also reserves a gap and the menu button. With 24-unit buttons, a button
        // after a divider needs 9 + 24 + 2 + 24 = 59 units from x.
        const float needed = lead + button_w + (wide ? 0.0f : gap + button_w);
        // Once set, `cut` stays set: all later buttons follow into the menu, so a button without a
        // divider cannot slip into the row ahead of one that was left out. The half unit absorbs
        // rounding when the row fits exactly.
        cut = cut || (!wide && x + needed > right + 0.5f);
        if (cut) {
            overflow.push_back(&b);
            continue;
        }
        if (b.divider_before && !first) {
            ImGui::SameLine(0.0f, 0.0f);
            ui::toolbar_divider(palette);
        }
        if (!first) ImGui::SameLine(0.0f, gap);
        // Cleared only when a button is really drawn. If even the first one is cut, the menu
        // button starts the row and must not call SameLine().
        first = false;
        if (!b.enabled) ImGui::BeginDisabled();
        const ui::Rgba colour = b.enabled ? palette[ui::kSlotText] : palette[ui::kSlotWeak];
        const ui::Response r = ui::toolbar_icon_button(fill, colour, b.icon, {}, fit.padding_x);
        if (b.enabled) ui::item_tooltip(b.tooltip);
        if (!b.enabled) ImGui::EndDisabled();
        if (b.enabled && r.clicked) cmd = b.cmd;
    }
    if (!overflow.empty()) {
        if (!first) ImGui::SameLine(0.0f, gap);
        // OpenPopup() and BeginPopup() must run at the same level of the ID stack, here inside
        // "toolbar", or the popup would not be found.
        if (ui::toolbar_icon_button(fill, palette[ui::kSlotText], "ellipsis", {}, fit.padding_x).clicked)
            ImGui::OpenPopup("toolbar_more");
        ui::item_tooltip(tr("Autres commandes", "More commands"));
        if (ImGui::BeginPopup("toolbar_more")) {
            ui::ProbeScope menu("toolbar_more");
            for (const Button* b : overflow) {
                if (!b->enabled) ImGui::BeginDisabled();
                if (ui::menu_item_row(palette, b->icon, b->tooltip, std::nullopt).clicked && b->enabled) {
                    cmd = b->cmd;
                    ImGui::CloseCurrentPopup();
                }
                if (!b->enabled) ImGui::EndDisabled();
            }
            ImGui::EndPopup();
        }
    }
    ImGui::PopID();

    // Waiting until here means the ID stack is balanced and the row is complete before a command
    // changes the tab or opens something.
    if (cmd == Cmd::None) return;
    // Set before the dispatch: the request_* calls receive only `app`, with no argument that names
    // the pane.
    app.active_side = side;
    Tab& tab = active_tab(app.pane(side));
    PaneViewHooks& hooks = app.pane_views.hooks;
    switch (cmd) {
        case Cmd::None: break;
        case Cmd::Back: tab_go_back(tab, show_hidden); break;
        case Cmd::Forward: tab_go_forward(tab, show_hidden); break;
        case Cmd::Parent: tab_go_parent(tab, show_hidden); break;
        case Cmd::Refresh: tab_reload_listing(tab, show_hidden); break;
        case Cmd::NewFolder: request_new_folder(app); break;
        case Cmd::NewFile: request_new_text_file(app, false); break;
        case Cmd::Rename: request_rename(app); break;
        case Cmd::Delete: request_delete(app, false); break;
        case Cmd::Copy:
            // The hooks may be unset; a click then does no more than make the pane active. The
            // flag is false for a copy and true for a move.
            if (hooks.start_copy_move) hooks.start_copy_move(app, false);
            break;
        case Cmd::Move:
            if (hooks.start_copy_move) hooks.start_copy_move(app, true);
            break;
        case Cmd::Zip:
            if (hooks.create_zip_dialog) hooks.create_zip_dialog(app);
            break;
        case Cmd::Connect:
            if (hooks.new_connect_form) hooks.new_connect_form(app, side);
            break;
    }
}

}  // namespace tf
