/*
 * Draws the contents of the alert, About and keyboard shortcuts windows, rebuilt on every frame in
 * the immediate-mode way of Dear ImGui. Each window function takes the palette of the current
 * style, draws a header, then the content, then a footer with its buttons. Results go back through
 * bool references that the code here only raises, so the caller has to clear them before the call
 * and act on them after it. Two constant tables supply the rows of the licences list and the
 * shortcuts table. The startup option in About is written straight into the configuration.
 */
#include "shell/shell_dialogs.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.h"
#include "app/config_write.h"
#include "dialogs/file_dialogs.h"
#include "shell/dialog_text.h"
#include "shell/function_key_bar.h"
#include "ui/draw.h"
#include "ui/style.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"
#include "util/lang.h"

namespace tf {

// The length 28 is also part of the declaration in the header, so adding or removing a row means
// changing both. With too few rows the code would still compile and the list would end in blank
// lines. A row's position gives its probe name, so inserting one in the middle renumbers those
// after it.
const std::array<LicenceRow, 28> kLicenceRows = {{
    {"TarnwickFiler", "Code de l'application, fourni sans garantie"},
    {"Dear ImGui 1.86", "MIT"},
    {"GLFW 3.3", "Zlib"},
    {"FreeType 2", "FTL (FreeType License)"},
    {"OpenSSL 3 (libcrypto)", "Apache-2.0"},
    {"ICU", "Unicode (type MIT)"},
    {"PCRE2", "BSD-3-Clause"},
    {"libarchive", "BSD-2-Clause"},
    {"fmt", "MIT"},
    {"nlohmann/json", "MIT"},
    {"stb_image", "MIT ou domaine public"},
    {"Xlib (libX11)", "MIT/X11"},
    {"libglvnd (OpenGL)", "MIT"},
    {"Polices Geist et Geist Mono", "SIL Open Font License 1.1"},
    {"Icônes Lucide", "ISC"},
    {"ffmpeg et ffprobe (exécutables à part)", "LGPL-2.1+ ou GPL selon la compilation — https://ffmpeg.org"},
    {"LibRaw", "LGPL-2.1 ou CDDL-1.0"},
    {"poppler (poppler-cpp)", "GPL-2.0 ou GPL-3.0"},
    {"fontconfig", "MIT"},
    {"zlib", "Zlib"},
    {"Zstandard (libzstd)", "BSD-3-Clause"},
    {"XZ Utils (liblzma)", "Domaine public"},
    {"bzip2 (libbz2)", "bzip2 (type BSD)"},
    {"LibTIFF", "libtiff (type BSD)"},
    {"libwebp", "BSD-3-Clause"},
    {"pugixml", "MIT"},
    {"libcurl", "curl (type MIT)"},
    {"libssh 0.10", "LGPL-2.1"},
}};

// Each row holds the English key, the French key, the English text and the French text, in that
// order. All four have the same type, so a swapped pair compiles and shows up only as the wrong
// language on screen. The length 35 is repeated in the header's declaration.
const std::array<ShortcutRow, 35> kShortcutRows = {{
    {"Ctrl+K", "Ctrl+K", "Command palette", "Palette de commandes"},
    {"Ctrl+Z", "Ctrl+Z", "Undo the last operation (journal)", "Annuler la derniere operation (journal)"},
    {"Tab", "Tab", "Switch active pane", "Changer de panneau actif"},
    {"Ctrl+Tab / Ctrl+Shift+Tab", "Ctrl+Tab / Ctrl+Maj+Tab", "Next / previous tab", "Onglet suivant / precedent"},
    {"Ctrl+T / Ctrl+W", "Ctrl+T / Ctrl+W", "New tab / close tab", "Nouvel onglet / fermer l'onglet"},
    {"Arrows / Enter", "Fleches / Entree", "Navigate / open", "Naviguer / ouvrir"},
    {"Backspace / Left arrow", "Retour arriere / Fleche gauche", "Parent folder", "Dossier parent"},
    {"Alt+Left / Alt+Right", "Alt+Gauche / Alt+Droite", "Back / forward (history)", "Precedent / suivant (historique)"},
    {"Space / Insert", "Espace / Inser", "Select and move down", "Selectionner et descendre"},
    {"Ctrl+A", "Ctrl+A", "Select all", "Tout selectionner"},
    {"Ctrl+C / Ctrl+X / Ctrl+V", "Ctrl+C / Ctrl+X / Ctrl+V", "Copy / cut / paste", "Copier / couper / coller"},
    {"F2", "F2", "Rename", "Renommer"},
    {"Ctrl+M", "Ctrl+M", "Batch rename", "Renommage par lot"},
    {"Ctrl+F", "Ctrl+F", "Quick search (or just start typing)", "Recherche rapide (ou taper directement)"},
    {"Alt+F7", "Alt+F7", "Search by name/content", "Rechercher par nom/contenu"},
    {"Ctrl+Shift+S", "Ctrl+Maj+S", "Compare/sync the panes", "Comparer/synchroniser les panneaux"},
    {"Ctrl+Shift+D", "Ctrl+Maj+D", "Analyze the current disk's usage", "Analyser l'espace du disque courant"},
    {"F3", "F3", "Quick preview", "Aperçu rapide"},
    {"F4 / Shift+F4", "F4 / Maj+F4", "Edit / create and edit a file", "Editer / creer et editer un fichier"},
    {"F5", "F5", "Copy to the other pane", "Copier vers l'autre panneau"},
    {"F6", "F6", "Move to the other pane", "Deplacer vers l'autre panneau"},
    {"F7", "F7", "New folder", "Nouveau dossier"},
    {"F10", "F10", "Operations queue", "File d'attente des operations"},
    {"Del / F8", "Suppr / F8", "Recycle bin", "Corbeille"},
    {"Shift+Del", "Maj+Suppr", "Permanent deletion", "Suppression definitive"},
    {"Ctrl+H", "Ctrl+H", "Show/hide hidden files", "Afficher/masquer fichiers caches"},
    {"Ctrl+R", "Ctrl+R", "Refresh", "Actualiser"},
    {"Ctrl+L", "Ctrl+L", "Edit the path", "Editer le chemin"},
    {"F9", "F9", "Show/hide the sidebar", "Afficher/masquer la barre laterale"},
    {"Escape", "Echap", "Clear selection / filter", "Effacer la selection / le filtre"},
    {"Right-click", "Clic droit", "Context menu", "Menu contextuel"},
    {"F1", "F1", "This help", "Cette aide"},
    {"Ctrl+N", "Ctrl+N", "FTP/SFTP/WebDAV connection", "Connexion FTP/SFTP/WebDAV"},
    {"Ctrl+Shift+1…9", "Ctrl+Maj+1…9", "Recall/save a tab session", "Rappeler/enregistrer une session d'onglets"},
    {"Ctrl +/−/0", "Ctrl +/−/0", "Zoom the interface in/out, actual size",
     "Agrandir/reduire l'interface, taille reelle"},
}};

namespace {

using ui::px;

// 4 points, a separator, 6 points: the line above a button row.
void footer_separator() {
    ui::add_space(4.0f);
    ui::separator(6.0f);
    ui::add_space(6.0f);
}

// The accent "Close" button of a footer row. True when clicked.
bool close_button(RightToLeftRow& row, const ui::ThemePalette& palette) {
    const std::string_view text = tr("Fermer", "Close");
    // The size is worked out from the same text, and the same absence of an icon, as the button
    // drawn next, so the place reserved in the row fits the button.
    row.place(dialog_button_size(std::nullopt, text));
    return ui::icon_text_button(palette[ui::kSlotAccent], palette[ui::kSlotOnAccent], std::nullopt, text).clicked;
}

// Fills the scroll area that about_window opens: a heading, one line per table row and a closing
// note. It has to run between BeginChild and EndChild, because the width it lays the rows out in
// is that of the current window.
void about_licences(const ui::ThemePalette& palette) {
    const ui::Font small = small_font();
    const ui::Rgba weak = weak_text_colour();
    ui::label(tr("Livré avec l'application", "Shipped with the application"), weak, strong_font(small),
              "licences_heading");
    for (std::size_t i = 0; i < kLicenceRows.size(); ++i) {
        const LicenceRow& row = kLicenceRows[i];
        // The index on the id stack keeps whatever takes an ImGui id in one row distinct from the
        // same thing in the next.
        ImGui::PushID(static_cast<int>(i));
        // Probe names count from 1, so index 0 becomes "licence:1" and the last row "licence:28".
        // The scope ends with the loop body.
        ui::ProbeScope scope("licence:" + std::to_string(i + 1));
        // Position and width are read before the first label, since drawing it moves the cursor.
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        const ImVec2 cs = small.measure(row.component), ls = small.measure(row.licence);
        // The taller of the two texts sets the height in which the licence is centred vertically.
        const float h = std::max(cs.y, ls.y);
        ui::label(row.component, palette[ui::kSlotText], small, "component");
        // This is where the next row starts. The licence is then placed by hand: with 300 pixels
        // available, a component 100 wide and a licence 60 wide, at one pixel per point, it starts
        // at max(108, 240) = 240. A component 250 wide gives max(258, 240) = 258, so a long name
        // pushes the licence past the right edge instead of being overlapped by it.
        const ImVec2 after = ImGui::GetCursorScreenPos();
        // The licence, pushed to the right end of the row.
        ImGui::SetCursorScreenPos(
            ImVec2(pos.x + std::max(cs.x + px(8.0f), width - ls.x), pos.y + std::floor((h - ls.y) * 0.5f)));
        ui::label(row.licence, weak, small, "licence");
        // Puts the cursor back where the component label left it, so the hand-placed licence
        // doesn't shift the rows below.
        ImGui::SetCursorScreenPos(after);
        ImGui::PopID();
    }
    ui::add_space(6.0f);
    wrapped_label(tr("Le texte intégral de chaque licence accompagne le composant concerné, dans le dossier "
                     "d'installation.",
                     "The full text of each licence travels with the component it covers, in the installation folder."),
                  weak, small, "licences_note");
}

}  // namespace

// The header raises the flag only when it reports a click, and the OK row gets the same reference,
// so either of them can ask for closing.
void alert_dialog(std::string_view title, std::string_view message, bool& close) {
    const ui::ThemePalette palette = ui::theme_palette(style_is_dark());
    min_content_width(360.0f);
    if (ui::dialog_header(palette, "triangle-alert", palette[ui::kSlotDanger], title)) close = true;
    wrapped_label(message, palette[ui::kSlotText], ui::Font::body(), "message");
    footer_separator();
    alert_ok_row(palette, close);
}

// The application state is needed only for the startup option and for saving it. The rest is fixed
// text and the licences table.
void about_window(bool& close, App& app) {
    const ui::ThemePalette palette = ui::theme_palette(style_is_dark());
    if (ui::dialog_header(palette, "info", palette[ui::kSlotAccent],
                          tr("À propos de TarnwickFiler", "About TarnwickFiler")))
        close = true;
    centred_label("TarnwickFiler", palette[ui::kSlotText], heading_font(), "name");
    centred_label(kVersionText, palette[ui::kSlotText], ui::Font::body(), "version");
    ui::add_space(4.0f);
    centred_label(tr("Gestionnaire de fichiers double panneau (C++23, Dear ImGui, GLFW, OpenGL).",
                     "Dual-pane file manager (C++23, Dear ImGui, GLFW, OpenGL)."),
                  palette[ui::kSlotText], ui::Font::body(), "description");
    ui::add_space(10.0f);
    ui::separator(6.0f);
    ui::add_space(8.0f);
    ui::label(tr("⚠  Logiciel expérimental, en cours de développement", "⚠  Experimental software, under development"),
              palette[ui::kSlotDanger], strong_font(ui::Font::body()), "warning");
    ui::add_space(3.0f);
    wrapped_label(
        tr("Il n'est destiné ni à un environnement de production, ni à un usage critique. Son utilisation se fait aux "
           "risques de l'utilisateur : aucune garantie n'est donnée, ni sur son fonctionnement, ni sur l'exactitude de "
           "ce qu'il affiche ou exporte. Vérifiez toute valeur avant d'en tirer une décision technique.",
           "It is intended neither for production nor for safety-critical use. You use it at your own risk: no "
           "warranty is given, either that it works or that what it shows or exports is correct. Check any value "
           "before making an engineering decision from it."),
        palette[ui::kSlotText], ui::Font::body(), "disclaimer");
    ui::add_space(10.0f);
    ui::separator(6.0f);
    ui::add_space(8.0f);
    // This heading doesn't go through tr() because the word is spelt the same in both languages.
    ui::label("Licences", palette[ui::kSlotText], strong_font(ui::Font::body()), "licences");
    ui::add_space(4.0f);
    {
        // At most 150 points high; taller lists scroll inside.
        const ui::Font small = small_font();
        // The height of one list line is estimated as the font size plus the vertical spacing
        // ImGui puts between items.
        const float line = small.size_px + ImGui::GetStyle().ItemSpacing.y;
        // Adds up one line per licence, one for the heading, the 6-point gap and two lines for the
        // note. With lines of 16 pixels and one pixel per point that is 29 * 16 + 6 + 32 = 502, so
        // the limit of 150 applies. The estimate only decides the height when the list is short
        // enough to stay below the limit.
        const float content = line * static_cast<float>(kLicenceRows.size() + 1) + px(6.0f) + line * 2.0f;
        // A transparent child background lets the dialog's own background show through the list.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        if (ImGui::BeginChild("about_licences", ImVec2(0.0f, std::min(content, px(150.0f))), false))
            about_licences(palette);
        // ImGui requires EndChild whatever BeginChild returned, which is why it stands outside the
        // condition.
        ImGui::EndChild();
        ImGui::PopStyleColor();
    }
    ui::add_space(10.0f);
    ui::separator(6.0f);
    ui::add_space(8.0f);
    // ImGui doesn't draw the part of a label after "##", but it counts towards the id. Checkbox
    // changes the setting in place and returns true only in the frame of the click, so the file
    // isn't written on every frame. The temporary string lives until the condition has been
    // evaluated, which keeps c_str() valid during the call.
    if (ImGui::Checkbox(
            std::string(tr("Ne plus afficher au demarrage", "Don't show at startup")).append("##hide_about").c_str(),
            &app.config.hide_about_on_startup))
        save_config_unreported(app.config, app.config_save);
    // The item rectangle is that of the last item drawn, so this has to follow the checkbox
    // directly. The probe gets the label without its "##" suffix.
    if (ui::ProbeItem* it = ui::probe_add("checkbox:hide_about", ImGui::GetItemRectMin(), ImGui::GetItemRectMax())) {
        it->text = std::string(tr("Ne plus afficher au demarrage", "Don't show at startup"));
        it->selected = app.config.hide_about_on_startup;
    }
    ui::add_space(4.0f);
    ui::separator(6.0f);
    ui::add_space(6.0f);
    RightToLeftRow row(ui::interact_height());
    if (close_button(row, palette)) close = true;
    row.end();
}

// Closing and switching to About are reported separately, and the function itself opens and closes
// nothing.
void shortcuts_window(bool& close, bool& about) {
    const ui::ThemePalette palette = ui::theme_palette(style_is_dark());
    min_content_width(420.0f);
    if (ui::dialog_header(palette, "keyboard", palette[ui::kSlotAccent],
                          tr("Raccourcis clavier", "Keyboard shortcuts")))
        close = true;
    // shortcuts_table
    const bool english = ui_is_english();
    // Unlike a child window, a table needs its End call only if Begin returned true, so EndTable
    // stays inside the condition. Both columns are sized to their contents.
    if (ImGui::BeginTable("shortcuts_table", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        const ui::Font mono = monospace_font();
        for (std::size_t i = 0; i < kShortcutRows.size(); ++i) {
            const ShortcutRow& r = kShortcutRows[i];
            ImGui::TableNextRow();
            // After TableNextRow the first call enters column 0. The second one, further down,
            // moves on to column 1.
            ImGui::TableNextColumn();
            // Lives until the end of the loop body, so the key and the text of a row share one
            // scope.
            ui::ProbeScope scope("shortcut:" + std::to_string(i + 1));
            ui::label(english ? r.key_en : r.key_fr, palette[ui::kSlotText], mono, "key");
            ImGui::TableNextColumn();
            ui::label(english ? r.text_en : r.text_fr, palette[ui::kSlotText], ui::Font::body(), "text");
        }
        ImGui::EndTable();
    }
    footer_separator();
    // shortcuts_footer
    RightToLeftRow row(ui::interact_height());
    if (close_button(row, palette)) close = true;
    const std::string about_text = std::string(tr("À propos", "About")) + "##about";
    // The last argument leaves the part after "##" out of the measurement. Without it the button
    // would be too wide by the width of "##about".
    const ImVec2 text_size = ImGui::CalcTextSize(about_text.c_str(), nullptr, true);
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // Padding goes on both sides and the result is rounded up to whole pixels, so the text isn't
    // cut short. A text 37.4 wide with a padding of 8 gives 53.4, hence 54.
    const ImVec2 about_size(std::ceil(text_size.x + 2 * pad.x), std::ceil(text_size.y + 2 * pad.y));
    // Placed after Close in a row that fills from the right, so About stands to the left of Close.
    row.place(about_size);
    if (ImGui::Button(about_text.c_str(), about_size)) about = true;
    if (ui::ProbeItem* it = ui::probe_add("button:about", ImGui::GetItemRectMin(), ImGui::GetItemRectMax()))
        it->text = std::string(tr("À propos", "About"));
    row.end();
}

}  // namespace tf
