/*
 * Shows the favorites, the remote favorites and the drives with their usage bars, and turns a
 * click into a change of folder, a removal, a connection or a disk scan. The panel function starts
 * each frame with an empty action and hands it by reference through the body to the two lists,
 * which only fill it in. Once drawing is over, it records the action and applies it. This order
 * matters because the lists loop over the very vectors that a removal shortens.
 */
#include "shell/sidebar.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app.h"
#include "app/config_write.h"
#include "app/drive_list.h"
#include "pane/navigation.h"
#include "ui/draw.h"
#include "ui/edge_panels.h"
#include "ui/item.h"
#include "ui/style.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"
#include "util/format.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

using ui::px;

// Overwritten on every sidebar frame, also with the empty alternative when nothing was chosen, so
// it tells only about the latest frame. It is shared by the whole process and not tied to one App.
SidebarAction g_last_action;

// There is no default case, so a compiler that checks enum switches can point out a protocol
// without a name. A value that matches no case gives empty text.
std::string_view protocol_name(RemoteProtocol p) {
    switch (p) {
        case RemoteProtocol::Ftp: return "FTP";
        case RemoteProtocol::Sftp: return "SFTP";
        case RemoteProtocol::WebDav: return "WebDAV";
    }
    return "";
}

// One-button context menu of a row: true when its button was chosen.
bool one_button_menu(const ui::ThemePalette& palette, const char* id, bool open_now, std::string_view text) {
    // The popup is opened only in the frame of the right click, while BeginPopup keeps returning
    // true for as long as it stays open. The function therefore has to be called for the row on
    // every frame. The id is combined with the ids the caller has pushed, so rows can share one
    // menu name.
    if (open_now) ImGui::OpenPopup(id);
    bool chosen = false;
    if (ImGui::BeginPopup(id)) {
        ui::ProbeScope scope(id);
        if (ui::icon_text_button(palette[ui::kSlotClear], palette[ui::kSlotText], std::nullopt, text).clicked) {
            chosen = true;
            // The custom button doesn't close the popup by itself as far as this code relies on
            // it, so closing is asked for here.
            ImGui::CloseCurrentPopup();
        }
        // EndPopup may be called only when BeginPopup returned true.
        ImGui::EndPopup();
    }
    return chosen;
}

}  // namespace

std::string path_display_name(const std::filesystem::path& path) {
    // A path that yields no last name is shown whole, so its row still gets a label.
    if (auto last = path_last_name(path)) return lossy_utf8(*last);
    return path_display(path);
}

// Both numbers become floating point before the division, since an integer division would drop the
// fraction. 25 available of 100 gives 0.75. More available than the total gives a negative result,
// such as -0.2 for 120 of 100, so the drawing code clamps it.
float drive_used_fraction(std::uint64_t available, std::uint64_t total) {
    if (total == 0) return 0.0f;
    return 1.0f - static_cast<float>(available) / static_cast<float>(total);
}

const SidebarAction& sidebar_last_action() { return g_last_action; }

void sidebar_favorites_list(App& app, const ui::ThemePalette& palette, const std::filesystem::path& current,
                            SidebarAction& action) {
    // Removals are held back until both loops are done. They are then written last, so a removal
    // replaces a click from the same frame, and a remote removal replaces a local one.
    std::optional<std::size_t> remove_favorite, remove_remote;
    const auto& favorites = app.config.favorites;
    const auto& remotes = app.config.remote_favorites;
    for (std::size_t i = 0; i < favorites.size(); ++i) {
        const std::filesystem::path p = path_from_utf8(favorites[i]);
        // The text keeps local and remote rows with the same index apart, and the index separates
        // the rows of one list.
        ImGui::PushID("favorite");
        ImGui::PushID(static_cast<int>(i));
        // The house icon goes with the first position, not with a particular folder. If the first
        // favorite is removed, the next one takes the icon.
        const ui::Response r = ui::sidebar_item(palette, i == 0 ? ui::IconName("house") : ui::IconName("folder"),
                                                path_display_name(p), paths_equal(p, current));
        ui::item_tooltip(favorites[i]);
        if (r.clicked) action = SidebarGoTo{p};
        if (one_button_menu(palette, "favorite_menu", r.secondary_clicked,
                            tr("Retirer des favoris", "Remove from favorites")))
            remove_favorite = i;
        ImGui::PopID();
        ImGui::PopID();
    }
    for (std::size_t j = 0; j < remotes.size(); ++j) {
        const RemoteFavorite& f = remotes[j];
        ImGui::PushID("remote_favorite");
        ImGui::PushID(static_cast<int>(j));
        // The final false means that a remote favorite is never marked as the current location.
        const ui::Response r = ui::sidebar_item(palette, "globe", f.label, false);
        // Gives for example "SFTP - user@server:22".
        ui::item_tooltip(fmt::format("{} - {}@{}:{}", protocol_name(f.protocol), f.username, f.host, f.port));
        if (r.clicked) action = SidebarConnectRemote{j};
        if (one_button_menu(palette, "remote_menu", r.secondary_clicked,
                            tr("Retirer des favoris", "Remove from favorites")))
            remove_remote = j;
        ImGui::PopID();
        ImGui::PopID();
    }
    if (remove_favorite) action = SidebarRemoveFavorite{*remove_favorite};
    if (remove_remote) action = SidebarRemoveRemote{*remove_remote};
}

void sidebar_computer_list(App& app, const ui::ThemePalette& palette, const std::filesystem::path& current,
                           SidebarAction& action) {
    const ui::Font small = ui::Font::family(FontFamily::Proportional, 11.5f);
    for (std::size_t k = 0; k < app.drives.size(); ++k) {
        const Drive& d = app.drives[k];
        ImGui::PushID("drive");
        ImGui::PushID(static_cast<int>(k));
        // Each drive is tested on its own against the current folder, without looking at the other
        // rows.
        const ui::Response r =
            ui::sidebar_item(palette, drive_icon(d), drive_display_label(d), path_is_under(current, d.mount));
        if (r.clicked) action = SidebarGoTo{d.mount};
        // Nothing is removed from the drives here, so the menu can write the action at once.
        if (one_button_menu(palette, "drive_menu", r.secondary_clicked,
                            tr("Analyser l'espace utilise...", "Analyze space usage...")))
            action = SidebarAnalyzeDrive{d.mount};
        ui::add_space(2.0f);
        // The usage bar: as wide as the column minus 4 points, 3 high, corners 2.
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        // The lower limit of 1 keeps the width positive when the column is narrower than the
        // margin.
        const ImVec2 size(std::max(1.0f, ImGui::GetContentRegionAvail().x - px(4.0f)), px(3.0f));
        // Drawing through the draw list takes no room in the layout, so the bar's space is
        // reserved separately. The position was read beforehand because this moves the cursor.
        ui::item_size(size, 0.0f);
        const float used = drive_used_fraction(d.available, d.total);
        // 100 available of 1000 gives 0.9 and the danger colour, while 200 of 1000 gives 0.8 and
        // the accent colour.
        const ui::Rgba bar = used > 0.85f ? palette[ui::kSlotDanger] : palette[ui::kSlotAccent];
        if (palette[ui::kSlotClear].a > 0)
            ImGui::GetWindowDrawList()->AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y),
                                                      ui::col(palette[ui::kSlotClear]), px(2.0f));
        // A fraction of 0.9 on a bar 200 wide fills 180. The clamp keeps the filled part inside
        // the bar.
        const float fill_w = std::clamp(used, 0.0f, 1.0f) * size.x;
        if (fill_w > 0)
            ImGui::GetWindowDrawList()->AddRectFilled(pos, ImVec2(pos.x + fill_w, pos.y + size.y), ui::col(bar),
                                                      px(2.0f));
        if (ui::ProbeItem* it = ui::probe_add("usage_bar", pos, ImVec2(pos.x + size.x, pos.y + size.y))) {
            it->color = bar;
            it->size = std::clamp(used, 0.0f, 1.0f);
        }
        ui::add_space(3.0f);
        const std::string free_text =
            ui_is_english() ? fmt::format("{} free of {}", format_byte_size(d.available), format_byte_size(d.total))
                            : fmt::format("{} libres sur {}", format_byte_size(d.available), format_byte_size(d.total));
        ui::label(free_text, palette[ui::kSlotWeak], small, "free_space");
        ui::add_space(8.0f);
        ImGui::PopID();
        ImGui::PopID();
    }
}

// An empty action matches no branch and changes nothing. The action is taken by value and owns its
// path, so it doesn't depend on the drive or favorite entry it was made from.
void apply_sidebar_action(App& app, SidebarAction action) {
    if (auto* go = std::get_if<SidebarGoTo>(&action)) {
        tab_navigate_to(active_tab(app.active_pane()), go->path, app.config.show_hidden);
    } else if (auto* rm = std::get_if<SidebarRemoveFavorite>(&action)) {
        // An index beyond the end is ignored, and the configuration is saved only when something
        // was really erased.
        if (rm->index < app.config.favorites.size()) {
            app.config.favorites.erase(app.config.favorites.begin() + static_cast<std::ptrdiff_t>(rm->index));
            save_config_unreported(app.config, app.config_save);
        }
    } else if (auto* an = std::get_if<SidebarAnalyzeDrive>(&action)) {
        // The hook may be unset, in which case the choice has no effect.
        if (app.pane_views.hooks.spawn_disk_usage_scan) app.pane_views.hooks.spawn_disk_usage_scan(app, an->path);
    } else if (auto* cr = std::get_if<SidebarConnectRemote>(&action)) {
        if (cr->index < app.config.remote_favorites.size() && app.pane_views.hooks.connect_remote_favorite)
            app.pane_views.hooks.connect_remote_favorite(app, cr->index);
    } else if (auto* rr = std::get_if<SidebarRemoveRemote>(&action)) {
        if (rr->index < app.config.remote_favorites.size()) {
            app.config.remote_favorites.erase(app.config.remote_favorites.begin() +
                                              static_cast<std::ptrdiff_t>(rr->index));
            save_config_unreported(app.config, app.config_save);
        }
    }
}

void sidebar_body(App& app, const ui::ThemePalette& palette, SidebarAction& action) {
    const std::filesystem::path current = active_tab(app.active_pane()).path;
    // BeginChild reads the padding and background when it is called, so both are restored right
    // after it and the contents use the normal style.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const bool scroll_open = ImGui::BeginChild("sidebar_scroll", ImVec2(0, 0), false, 0);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    if (scroll_open) {
        const float indent = px(6.0f);
        ui::add_space(6.0f);
        ImGui::Indent(indent);
        ui::section_title(palette[ui::kSlotWeak], tr("Favoris", "Favorites"));
        ImGui::Unindent(indent);
        // The placeholder appears only when both kinds of favorites are missing. One remote
        // favorite is enough to hide it.
        if (app.config.favorites.empty() && app.config.remote_favorites.empty()) {
            ImGui::Indent(px(10.0f));
            ui::label(tr("(aucun)", "(none)"), ui::Rgba::from_u32(ImGui::GetColorU32(ImGuiCol_TextDisabled)),
                      ui::Font::body(), "none");
            ImGui::Unindent(px(10.0f));
        }
        ImGui::Indent(indent);
        sidebar_favorites_list(app, palette, current, action);
        ImGui::Unindent(indent);
        ui::add_space(10.0f);
        ImGui::Indent(indent);
        ui::section_title(palette[ui::kSlotWeak], tr("Cet ordinateur", "This computer"));
        sidebar_computer_list(app, palette, current, action);
        ImGui::Unindent(indent);
        ui::add_space(10.0f);
    }
    // Needed even when BeginChild returned false.
    ImGui::EndChild();
}

float sidebar_panel(App& app, PanelRegion& region) {
    SidebarAction action;
    const float width = edge_panel(region, sidebar_edge_panel(),
                                   [&](const ui::ThemePalette& palette) { sidebar_body(app, palette, action); });
    // The copy has to be made before the next line moves the action away.
    g_last_action = action;
    apply_sidebar_action(app, std::move(action));
    return width;
}

float sidebar_panel(App& app, ImVec2 min, ImVec2 max) {
    // The region is local, so what the panel leaves of it is dropped and the caller gets only the
    // width.
    PanelRegion region{ui::to_point(min), ui::to_point(max)};
    return sidebar_panel(app, region);
}

}  // namespace tf
