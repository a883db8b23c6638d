/*
 * Builds the list of the command palette, narrows it to a query, finds the part of a label to
 * highlight and carries out the chosen entry. Fixed commands come from a table; favourites,
 * drives, open tabs and recent folders are added from the application's state. Each entry carries
 * its own action, so running it needs neither the list nor the query. Filtering and highlighting
 * compare against lower-cased labels and therefore expect the query as palette_match_query returns
 * it. The palette counts as open while app.palette_query holds a string, even an empty one, and
 * the keyboard dispatcher then leaves the pane shortcuts alone.
 */
#include "shell/palette.h"

#include <algorithm>
#include <array>

#include "app/actions/clipboard.h"
#include "app/actions/compare_actions.h"
#include "app/actions/open_entry.h"
#include "app/actions/search_actions.h"
#include "app/actions/undo.h"
#include "app/actions/view_entry.h"
#include "app/app.h"
#include "app/drive_list.h"
#include "app/job_dispatch.h"
#include "app/sessions.h"
#include "pane/listing.h"
#include "pane/navigation.h"
#include "shell/shell_commands.h"
#include "shell/sidebar.h"
#include "shell/zoom_step.h"
#include "ui/zoom.h"
#include "util/lang.h"
#include "util/path_utf8.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace tf {
namespace {

// One fixed command. The detail is display text, mostly the shortcut; the binding itself is tested
// in keyboard.cpp, so a changed key has to be changed in both places. The length of the table is
// written out, so a new row also needs a larger number there.
struct CommandRow {
    lucide::IconName icon;
    std::string_view fr, en;
    std::string_view detail_fr, detail_en;  // both empty: no detail
    PaletteCommand command;
};

// The commands, in the order the palette lists them.
constexpr std::array<CommandRow, 29> kCommands = {{
    {"folder-plus", "Nouveau dossier", "New folder", "F7", "F7", PaletteCommand::NewFolder},
    {"file-plus", "Nouveau fichier", "New file", "", "", PaletteCommand::NewFile},
    {"pencil", "Renommer", "Rename", "F2", "F2", PaletteCommand::Rename},
    {"replace", "Renommage par lot", "Batch rename", "Ctrl+M", "Ctrl+M", PaletteCommand::BatchRename},
    {"trash-2", "Supprimer (corbeille)", "Delete (recycle bin)", "Suppr", "Del", PaletteCommand::DeleteToTrash},
    {"trash-2", "Supprimer definitivement", "Delete permanently", "Maj+Suppr", "Shift+Del",
     PaletteCommand::DeletePermanently},
    {"copy", "Copier vers l'autre panneau", "Copy to the other pane", "F5", "F5", PaletteCommand::CopyToOther},
    {"scissors", "Deplacer vers l'autre panneau", "Move to the other pane", "F6", "F6", PaletteCommand::MoveToOther},
    {"download", "Coller", "Paste", "Ctrl+V", "Ctrl+V", PaletteCommand::Paste},
    {"rotate-cw", "Actualiser", "Refresh", "Ctrl+R", "Ctrl+R", PaletteCommand::Refresh},
    {"eye-off", "Afficher/masquer les fichiers caches", "Show/hide hidden files", "Ctrl+H", "Ctrl+H",
     PaletteCommand::ToggleHidden},
    {"panel-left", "Afficher/masquer la barre laterale", "Show/hide the sidebar", "F9", "F9",
     PaletteCommand::ToggleSidebar},
    {"zoom-in", "Apercu rapide", "Quick preview", "F3", "F3", PaletteCommand::QuickPreview},
    {"file-pen-line", "Editer", "Edit", "F4", "F4", PaletteCommand::Edit},
    {"plus", "Nouvel onglet", "New tab", "Ctrl+T", "Ctrl+T", PaletteCommand::NewTab},
    {"x", "Fermer l'onglet", "Close tab", "Ctrl+W", "Ctrl+W", PaletteCommand::CloseTab},
    {"search", "Rechercher par nom/contenu", "Search by name/content", "Alt+F7", "Alt+F7", PaletteCommand::Search},
    {"archive", "Compresser la selection en zip", "Compress selection to zip", "", "", PaletteCommand::CompressZip},
    {"git-compare-arrows", "Comparer et synchroniser les panneaux", "Compare and sync the panes", "Ctrl+Maj+S",
     "Ctrl+Shift+S", PaletteCommand::CompareSync},
    {"undo-2", "Annuler la derniere operation", "Undo the last operation", "Ctrl+Z", "Ctrl+Z", PaletteCommand::Undo},
    {"history", "Journal des operations", "Operations journal", "", "", PaletteCommand::ShowJournal},
    {"hard-drive", "Analyser l'espace disque", "Analyze disk usage", "Ctrl+Maj+D", "Ctrl+Shift+D",
     PaletteCommand::DiskUsage},
    {"globe", "Connexion FTP/SFTP/WebDAV", "FTP/SFTP/WebDAV connection", "Ctrl+N", "Ctrl+N",
     PaletteCommand::NewConnection},
    {"circle-help", "Aide - Raccourcis clavier", "Help - Keyboard shortcuts", "F1", "F1", PaletteCommand::Help},
    {"save", "Enregistrer la disposition (session active)", "Save layout (active session)", "", "",
     PaletteCommand::SaveLayout},
    {"pin", "Epingler/detacher l'onglet actif", "Pin/unpin the active tab", "", "", PaletteCommand::TogglePin},
    {"zoom-in", "Agrandir l'interface", "Zoom in", "Ctrl +", "Ctrl +", PaletteCommand::ZoomIn},
    {"zoom-out", "Reduire l'interface", "Zoom out", "Ctrl \u2212", "Ctrl \u2212", PaletteCommand::ZoomOut},
    {"undo-2", "Taille reelle", "Actual size", "Ctrl 0", "Ctrl 0", PaletteCommand::ZoomReset},
}};

// Builds an entry for a place to go to, as opposed to a command: these get section 1, the commands
// section 0.
PaletteItem place(std::string label, std::string_view detail, lucide::IconName icon, PaletteAction action) {
    return PaletteItem{std::move(label), std::string(detail), icon, std::move(action), 1};
}

PaletteAction go_to(std::filesystem::path path) {
    PaletteAction a;
    a.command = PaletteCommand::GoTo;
    a.path = std::move(path);
    return a;
}

// Saving needs an active session to write to. Without one the user is told how to create it and
// nothing is saved.
void save_layout(App& app) {
    if (!app.config.active_session) {
        set_status_message(app, std::string(tr("Aucune session active : creez-en une (barre de sessions, bouton +, ou "
                                               "Ctrl+Maj+<chiffre> sur un emplacement libre).",
                                               "No active session: create one (session bar, + button, or "
                                               "Ctrl+Shift+<digit> on a free slot).")));
        return;
    }
    save_active_session(app);
}

}  // namespace

void open_command_palette(App& app) {
    // An empty string, not an empty optional: the optional having a value is what opens the
    // palette. Each opening starts with no query and the first row selected.
    app.palette_query = std::string();
    app.palette_selected = 0;
}

// The result is a snapshot: labels and paths are copied and tabs are recorded by index, so it does
// not follow later changes to the tabs. The order of the blocks below is the order of the list,
// and filtering keeps it.
std::vector<PaletteItem> palette_items(const App& app) {
    std::vector<PaletteItem> items;
    for (const CommandRow& c : kCommands) {
        PaletteItem it;
        it.label = std::string(tr(c.fr, c.en));
        // The English text decides whether a row has a detail, so both languages must be filled in
        // or left empty together.
        if (!c.detail_en.empty()) it.detail = std::string(tr(c.detail_fr, c.detail_en));
        it.icon = c.icon;
        it.action.command = c.command;
        it.section = 0;
        items.push_back(std::move(it));
    }
    const auto& favorites = app.config.favorites;
    for (std::size_t i = 0; i < favorites.size(); ++i) {
        const std::filesystem::path folder = path_from_utf8(favorites[i]);
        // The house icon goes by position: whichever favourite is first in the configuration gets
        // it.
        items.push_back(place(path_display_name(folder), tr("favori", "favorite"),
                              i == 0 ? lucide::IconName("house") : lucide::IconName("folder"), go_to(folder)));
    }
    for (const Drive& d : app.drives)
        items.push_back(place(drive_display_label(d), tr("disque", "drive"), drive_icon(d), go_to(d.mount)));
    for (const PaneSide side : {PaneSide::Left, PaneSide::Right}) {
        const Pane& pane = app.panes[side_index(side)];
        const std::string_view detail =
            side == PaneSide::Left ? tr("onglet ouvert (G)", "open tab (L)") : tr("onglet ouvert (D)", "open tab (R)");
        for (std::size_t i = 0; i < pane.tabs.size(); ++i) {
            // A tab is recorded by side and index, not by folder, so choosing it switches to that
            // tab instead of navigating the current one, and two tabs on the same folder remain
            // separate entries.
            PaletteAction a;
            a.command = PaletteCommand::SwitchTab;
            a.side = side;
            a.tab_index = i;
            items.push_back(place(tab_title(pane.tabs[i]), detail, "app-window", a));
        }
    }
    // Recent folders are gathered from both panes. The word "recent" serves both languages, so it
    // does not go through tr.
    for (const auto& folder : recent_folders(app.panes[0], app.panes[1]))
        items.push_back(place(path_display_name(folder), "recent", "clock", go_to(folder)));
    return items;
}

// Brings the query into the form the labels are compared in: outer spaces removed, then lower
// case, so " ZIP " becomes "zip". Spaces between words stay and must match.
std::string palette_match_query(std::string_view query) { return to_lower_full(trim_unicode_space(query)); }

// Takes the list by value, so a caller may move it in. An empty query keeps every entry.
std::vector<PaletteItem> palette_filter(std::vector<PaletteItem> items, std::string_view match_query) {
    if (match_query.empty()) return items;
    // The query must occur in the label as one unbroken piece: "new fo" finds "New folder". The
    // detail is not searched, so "f5" does not find the copy command through its shortcut.
    std::erase_if(
        items, [&](const PaletteItem& it) { return to_lower_full(it.label).find(match_query) == std::string::npos; });
    return items;
}

// Returns the first match as byte offsets into the original label, the end exclusive. The search
// runs on a lower-cased copy whose characters can differ in length from the original's, so the
// offsets found there have to be translated back. Nothing is returned for an empty query, a label
// that is not valid UTF-8, or no match.
std::optional<std::pair<std::size_t, std::size_t>> palette_highlight(std::string_view label,
                                                                     std::string_view match_query) {
    if (match_query.empty() || !is_valid_utf8(label)) return std::nullopt;
    // The lower-cased label built character by character, with where each character of
    // the label starts in it.
    std::string lowered;
    std::vector<std::pair<std::size_t, std::size_t>> starts;  // (offset in lowered, offset in label)
    // The loop has no step of its own: decode_utf8_at moves i past the character it reads. The
    // start is therefore recorded before decoding.
    for (std::size_t i = 0; i < label.size();) {
        starts.emplace_back(lowered.size(), i);
        const char32_t c = decode_utf8_at(label, i);
        char32_t out[3];
        // One character may become up to three. If "İ" (2 bytes) becomes "i" plus a combining dot
        // (3 bytes), the "z" of "İzmir" starts at 3 in the copy but at 2 in the label.
        const int n = lower_char_full(c, out);
        for (int k = 0; k < n; ++k) append_utf8(lowered, out[k]);
    }
    // A closing pair for the end of the text, without which a match reaching the label's last
    // character would find no end. For "Paste" and the query "paste" the end 5 is found here.
    starts.emplace_back(lowered.size(), label.size());
    const std::size_t at = lowered.find(match_query);
    if (at == std::string::npos) return std::nullopt;
    // Translates an offset that is exactly the start of a character, or the end of the text. An
    // offset inside the bytes one character was lowered to has no counterpart in the label.
    auto label_offset = [&](std::size_t lowered_offset) -> std::optional<std::size_t> {
        for (const auto& [lo, orig] : starts)
            if (lo == lowered_offset) return orig;
        return std::nullopt;
    };
    const auto begin = label_offset(at);
    const auto end = label_offset(at + match_query.size());
    // A match that begins or ends within such an expansion gets no highlight, though
    // palette_filter still keeps the entry.
    if (!begin || !end) return std::nullopt;
    return std::pair{*begin, *end};
}

// Carries out an action on the active pane, largely through the functions the pane shortcuts call,
// so both routes behave alike. The action's own side and tab index matter for SwitchTab and its
// path for GoTo; other commands ignore them. The switch has no default, which lets a compiler warn
// when a new command is not handled.
void run_palette_action(App& app, const PaletteAction& action) {
    const PaneSide side = app.active_side;
    const bool show_hidden = app.config.show_hidden;
    Pane& pane = app.pane(side);
    switch (action.command) {
        case PaletteCommand::NewFolder: request_new_folder(app); break;
        case PaletteCommand::NewFile: request_new_text_file(app, false); break;
        case PaletteCommand::Rename: request_rename(app); break;
        case PaletteCommand::BatchRename: request_batch_rename(app); break;
        case PaletteCommand::DeleteToTrash: request_delete(app, false); break;
        case PaletteCommand::DeletePermanently: request_delete(app, true); break;
        case PaletteCommand::CopyToOther: start_copy_move(app, false); break;
        case PaletteCommand::MoveToOther: start_copy_move(app, true); break;
        case PaletteCommand::Paste: paste_clipboard(app); break;
        case PaletteCommand::Refresh: tab_reload_listing(active_tab(pane), show_hidden); break;
        case PaletteCommand::ToggleHidden: toggle_show_hidden(app); break;
        case PaletteCommand::ToggleSidebar: app.sidebar_visible = !app.sidebar_visible; break;
        case PaletteCommand::QuickPreview: view_entry(app); break;
        case PaletteCommand::Edit: edit_entry_under_cursor(app, side); break;
        case PaletteCommand::NewTab: duplicate_active_tab(pane, show_hidden); break;
        case PaletteCommand::CloseTab:
            // close_tab is given the pane and not the application, so the callback carries its
            // text to the status message.
            close_tab(pane, pane.active, [&app](std::string text) { set_status_message(app, std::move(text)); });
            break;
        case PaletteCommand::Search: open_search_here(app); break;
        case PaletteCommand::CompressZip:
            // The hook may be unset; the command then does nothing.
            if (auto& zip = app.pane_views.hooks.create_zip_dialog) zip(app);
            break;
        case PaletteCommand::CompareSync: open_compare_sync(app); break;
        case PaletteCommand::DiskUsage: start_disk_usage(app); break;
        case PaletteCommand::NewConnection: reset_connect_form(app); break;
        case PaletteCommand::Help: open_shortcuts_help(app); break;
        case PaletteCommand::Undo: undo_last(app); break;
        // Shows the journal and leaves it shown when it already is, unlike the sidebar command,
        // which toggles.
        case PaletteCommand::ShowJournal: app.journal_panel_visible = true; break;
        case PaletteCommand::GoTo: tab_navigate_to(active_tab(pane), action.path, show_hidden); break;
        case PaletteCommand::SwitchTab: {
            Pane& target = app.pane(action.side);
            // The index dates from when the list was built, and tabs may have been closed since:
            // index 2 with two tabs left is ignored. The active side changes together with the
            // tab, so an outdated entry moves neither.
            if (action.tab_index < target.tabs.size()) {
                target.active = action.tab_index;
                app.active_side = action.side;
            }
            break;
        }
        case PaletteCommand::SaveLayout: save_layout(app); break;
        // Flips the pin of the tab active now, so the same command pins and unpins.
        case PaletteCommand::TogglePin: active_tab(pane).pinned = !active_tab(pane).pinned; break;
        // The zoom commands take the same single step as the zoom keys.
        case PaletteCommand::ZoomIn: zoom_step(app, ZoomDirection::In); break;
        case PaletteCommand::ZoomOut: zoom_step(app, ZoomDirection::Out); break;
        case PaletteCommand::ZoomReset: zoom_step(app, ZoomDirection::Reset); break;
    }
}

}  // namespace tf
