/*
 * Draws the rows of an entry's popup menu and reports the one clicked. The entry's kind and
 * location decide which groups appear between Open and Properties, the two rows that are
 * unconditional. Every row goes through one local lambda that ties a click to its action code, so
 * no file operation happens here.
 */
#include "views/context_menu.h"

#include <imgui.h>

#include <algorithm>
#include <optional>

#include "archive/archive_read.h"
#include "ui/draw.h"
#include "ui/item.h"
#include "ui/palette.h"
#include "ui/widgets.h"
#include "util/lang.h"

namespace tf {

void entry_context_menu(std::size_t row, std::string_view extension, bool folder, bool favorite, bool not_local,
                        bool read_only, ContextAction& slot) {
    // At least 200 points wide, without adding a row.
    ui::extend_content_to_x(ImGui::GetCursorScreenPos().x + ui::px(200.0f));
    const ui::ThemePalette palette = ui::current_theme_palette();
    // Captures by reference, so a click writes straight into the caller's slot; without a click
    // the slot keeps its value.
    auto item = [&](ui::IconName icon, std::string_view label, std::optional<std::string_view> hint, EntryAction code) {
        if (ui::menu_item_row(palette, icon, label, hint).clicked) {
            slot = ContextAction{row, code};
            ImGui::CloseCurrentPopup();
        }
    };
    // Stricter than `read_only` alone: a writable entry that is not local still gets Rename and
    // Delete.
    const bool local = !not_local && !read_only;
    item("folder-open", tr("Ouvrir", "Open"), tr("Entree", "Enter"), EntryAction::Open);
    if (!folder) item("file-pen-line", tr("Editer", "Edit"), std::string_view("F4"), EntryAction::Edit);
    if (!read_only) item("pencil", tr("Renommer", "Rename"), std::string_view("F2"), EntryAction::Rename);
    if (local)
        item("star",
             favorite ? tr("Retirer des favoris", "Remove from favorites")
                      : tr("Ajouter aux favoris", "Add to favorites"),
             std::nullopt, EntryAction::ToggleFavorite);
    if (local && is_archive_extension(extension)) {
        // Drawn inside the condition, so a skipped group leaves no doubled line.
        ui::separator();
        item("archive-restore", tr("Extraire ici", "Extract here"), std::nullopt, EntryAction::ExtractHere);
        item("archive", tr("Extraire vers...", "Extract to..."), std::nullopt, EntryAction::ExtractTo);
    }
    if (local && !folder && is_video_extension(extension)) {
        ui::separator();
        item("film", tr("Compresser la video...", "Compress video..."), std::nullopt, EntryAction::CompressVideo);
    }
    if (!read_only) {
        ui::separator();
        item("trash-2", tr("Supprimer", "Delete"), tr("Suppr", "Del"), EntryAction::Delete);
    }
    // A read-only folder gets just Open, this line and Properties.
    ui::separator();
    item("info", tr("Proprietes", "Properties"), std::nullopt, EntryAction::Properties);
}

}  // namespace tf
