/*
 * Draws the file dialogs' bodies and supplies the layout pieces that the batch-rename dialog uses
 * too. A body sets its minimum width, draws the header and content, then the footer separator and
 * a RightToLeftRow, in which the confirming button comes first and so lands at the right edge.
 * name_dialog does this for the three dialogs that ask for a name, and its callers turn a true
 * return into an action. Input and flags belong to the caller: cancelling sets `close` alone,
 * while a confirmation also fills `result`. Each RightToLeftRow must be finished with end(), or
 * the window's layout would not advance past it.
 */
#include "dialogs/file_dialogs.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ui/draw.h"
#include "ui/item.h"
#include "ui/question_focus.h"
#include "ui/style.h"
#include "ui/text_field.h"
#include "ui/widgets.h"
#include "util/format.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

using ui::px;

// Packs to 8 bits per channel on the way, so values outside 0..1 are cut to the range: 1.2 is
// stored as 255.
ui::Rgba rgba_of(const ImVec4& v) { return ui::Rgba::from_u32(ImGui::ColorConvertFloat4ToU32(v)); }

// What tells the three name dialogs apart.
struct NameDialogLook {
    // In points; dialog_min_width scales it to pixels.
    float min_width;
    ui::IconName icon;
    std::string_view title;
    std::string_view confirm;
    const std::filesystem::path* shown_path;  // the rename dialog's item, above the field
};

// The body shared by the three name dialogs. True when the name was confirmed in this
// frame (by Enter in the field or by the confirming button); `close` is set then, and by
// Cancel and the header's close button.
bool name_dialog(const NameDialogLook& look, bool& close, std::string& name) {
    const ui::ThemePalette palette = ui::current_theme_palette();
    dialog_min_width(look.min_width);
    if (ui::dialog_header(palette, look.icon, palette[ui::kSlotAccent], look.title)) close = true;
    if (look.shown_path != nullptr)
        ui::label(path_display(*look.shown_path), rgba_of(ui_style().colors.weak_text), ui::Font::body(), "path");

    // The field takes the keyboard back in every frame in which it does not have it, but
    // leaves a button that is being pressed alone (taking the keyboard would cancel the
    // click): the request is made only while nothing is active and the mouse is up. Nor
    // does it take it from a button that Tab has put the focus on, so the buttons can be
    // answered from the keyboard.
    ui::TextFieldOptions field;
    field.request_focus =
        ui::active_id() == 0 && !ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ui::navigation_focus_in_current_window();
    // The field edits the caller's string in place, so the text lasts between frames and the
    // callers can read it once this returns true.
    const ui::TextFieldResult f = ui::text_field("name", name, field);
    // Enter ends the field's editing: the field had the keyboard and gives it up now.
    const bool submitted = f.submitted;

    dialog_footer_separator();
    RightToLeftRow row(px(26.0f));
    const bool confirmed =
        row.text_button(palette[ui::kSlotAccent], palette[ui::kSlotOnAccent], std::nullopt, look.confirm);
    if (row.cancel_button(palette)) close = true;
    row.end();

    // Both ways of confirming end alike, and the name is handed on as typed, with no check of its
    // content here.
    if (confirmed || submitted) {
        close = true;
        return true;
    }
    return false;
}

}  // namespace

// ------------------------------------------------------------------ shared pieces

void dialog_min_width(float points) { ui::extend_content_width(px(points)); }

void dialog_footer_separator() {
    ui::add_space(4.0f);
    ui::separator(6.0f);
    ui::add_space(6.0f);
}

// Cursor and available width are read once, here, so the row has to be constructed where it should
// appear, after everything above it. Without available width the right edge falls on the left one.
RightToLeftRow::RightToLeftRow(float min_height) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    origin_x_ = origin.x;
    origin_y_ = origin.y;
    right_ = origin_x_ + std::max(ImGui::GetContentRegionAvail().x, 0.0f);
    height_ = std::max(ui::interact_height(), min_height);
}

// For a row from x = 100 to 500 with a spacing of 8, an item 80 wide goes to 420 and leaves the
// edge at 412; the next, 60 wide, goes to 352 and leaves it at 344. Call this just before drawing
// the item.
void RightToLeftRow::place(ImVec2 size) {
    // The height only grows, and items already placed are not centred again, so a taller item
    // should be placed before the lower ones.
    height_ = std::max(height_, size.y);
    const float x = right_ - size.x;
    ImGui::SetCursorScreenPos(ImVec2(x, origin_y_ + std::floor((height_ - size.y) * 0.5f)));
    right_ = x - ImGui::GetStyle().ItemSpacing.x;
}

bool RightToLeftRow::text_button(ui::Rgba fill, ui::Rgba colour, ui::OptIcon icon, std::string_view text) {
    // The item is placed before it is drawn, so the size computed here has to match what
    // icon_text_button draws; otherwise the right edges and gaps would be off.
    place(dialog_button_size(icon, text));
    return ui::icon_text_button(fill, colour, icon, text).clicked;
}

bool RightToLeftRow::cancel_button(const ui::ThemePalette& palette) {
    return text_button(ui::Rgba::transparent(), palette[ui::kSlotText], std::nullopt, tr("Annuler", "Cancel"));
}

ImVec2 RightToLeftRow::left_pos(float item_height) const {
    // Centred on the height known so far; an item placed later that is taller would move the
    // centre.
    return ImVec2(origin_x_, origin_y_ + std::floor((height_ - item_height) * 0.5f));
}

// The edge already has one spacing taken off, so text filling this width still keeps a gap to the
// leftmost button. Items that overran the row give 0, not a negative width.
float RightToLeftRow::left_width() const { return std::max(0.0f, right_ - origin_x_); }

void RightToLeftRow::end() {
    // The lowest item drawn so far ends the row (a wrapped text may be taller than it).
    const float bottom = std::max(origin_y_ + height_, ui::content_max_y());
    // Placing items has moved the cursor about, so the row is entered into the layout as one block
    // from its own corner. Its width is 0, so it adds nothing to the content width.
    ImGui::SetCursorScreenPos(ImVec2(origin_x_, origin_y_));
    ui::item_size(ImVec2(0.0f, bottom - origin_y_), 0.0f);
}

// A text of 50 by 15 with a 14 icon, a gap of 4 and padding of 8 by 4 gives 50 + 14 + 4 + 16 = 84
// wide; the height, 15 + 8 = 23, is raised to 26.
ImVec2 dialog_button_size(ui::OptIcon icon, std::string_view text) {
    const ImVec2 pad = ui_style().button_padding;
    const ImVec2 ts = text.empty() ? ImVec2(0, 0) : ui::Font::body().measure(text);
    float w = ts.x;
    float h = ts.y;
    if (icon) {
        // The icon is built only to learn its size in pixels; it is not shown, so its colour does
        // not matter. The gap is left out when there is no text beside it.
        const float is = ui::lucide_icon(*icon, 14.0f, ui::Rgba::transparent()).size_px;
        w += is + (text.empty() ? 0.0f : px(4.0f));
        h = std::max(h, is);
    }
    return ImVec2(std::ceil(w + 2 * pad.x), std::ceil(std::max(h + 2 * pad.y, px(26.0f))));
}

void alert_ok_row(const ui::ThemePalette& palette, bool& close) {
    constexpr std::string_view kOk = "OK";
    RightToLeftRow row(ui::interact_height());
    if (row.text_button(palette[ui::kSlotAccent], palette[ui::kSlotOnAccent], std::nullopt, kOk)) close = true;
    row.end();
}

// ------------------------------------------------------------------ name dialogs

void new_folder_dialog(bool& close, std::string& folder_name, std::optional<DialogAction>& result, PaneSide side) {
    const NameDialogLook look{320.0f, "folder-plus", tr("Nouveau dossier", "New folder"), tr("Creer", "Create"),
                              nullptr};
    // name_dialog has already set `close` when it returns true, so only the action is left to fill
    // in.
    if (name_dialog(look, close, folder_name)) result = action::NewFolder{folder_name, side};
}

void new_file_dialog(bool& close, std::string& file_name, std::optional<DialogAction>& result, PaneSide side,
                     bool edit_after_create) {
    const NameDialogLook look{320.0f, "file-plus", tr("Nouveau fichier", "New file"), tr("Creer", "Create"), nullptr};
    if (name_dialog(look, close, file_name)) result = action::NewFile{file_name, side, edit_after_create};
}

void rename_dialog(bool& close, const std::filesystem::path& target, std::string& new_name,
                   std::optional<DialogAction>& result, PaneSide side) {
    const NameDialogLook look{360.0f, "pencil", tr("Renommer", "Rename"), tr("Renommer", "Rename"), &target};
    // The action takes its own copies of path and name, so it does not depend on the dialog's
    // state once that is closed.
    if (name_dialog(look, close, new_name)) result = action::Rename{target, new_name, side};
}

// ------------------------------------------------------------------ delete confirmation

void delete_confirm_dialog(std::string_view title, bool& close, bool permanent,
                           const std::vector<std::filesystem::path>& targets, std::optional<DialogAction>& result,
                           PaneSide side) {
    const ui::ThemePalette palette = ui::current_theme_palette();
    const ui::Rgba error = palette[ui::kSlotDanger];
    dialog_min_width(380.0f);
    if (ui::dialog_header(palette, "trash-2", error, title)) close = true;
    if (permanent)
        ui::label(tr("Cette action est irreversible.", "This action is irreversible."), error, ui::Font::body(),
                  "irreversible");
    ui::label(
        fmt::format(fmt::runtime(tr("Confirmer la suppression de {} element(s) :", "Confirm deletion of {} item(s):")),
                    targets.size()),
        palette[ui::kSlotText], ui::Font::body(), "count");

    // The list: one line per path, scrolling inside 160 points; as wide as the longest
    // path (within the screen) so that paths are not cut.
    std::vector<std::string> lines;
    // The lines are kept because they are needed twice: measured here for the width of the list,
    // and drawn once the list has been sized.
    lines.reserve(targets.size());
    const ui::Font body = ui::Font::body();
    const ImGuiStyle& style = ImGui::GetStyle();
    float widest = 0.0f;
    for (const auto& p : targets) {
        lines.push_back(path_display(p));
        widest = std::max(widest, body.measure(lines.back()).x);
    }
    const float line_h = body.size_px + style.ItemSpacing.y;
    // The last line has no spacing after it. With a font of 16 and a spacing of 4, 3 lines take 60
    // - 4 = 56, and 10 lines take 196, more than 160, so the list scrolls. An empty list is
    // treated apart, as the formula would go negative.
    const float content_h = lines.empty() ? 0.0f : line_h * static_cast<float>(lines.size()) - style.ItemSpacing.y;
    const float list_h = std::min(content_h, px(160.0f));
    const bool scrolls = content_h > list_h;
    const float screen_w = ImGui::GetIO().DisplaySize.x * 0.8f;
    // Room for the scrollbar is added only when there is one, so that it does not cover the ends
    // of the paths. On a display 2000 wide, paths of 900 and a bar of 14 give 914; on one 1000
    // wide the list stops at 800. It is never narrower than the available width.
    const float list_w =
        std::max(ImGui::GetContentRegionAvail().x, std::min(widest + (scrolls ? style.ScrollbarSize : 0.0f), screen_w));
    // A child height of 0 means "all the remaining height" to ImGui, so an empty list must skip
    // the child altogether.
    if (list_h > 0.0f) {
        ImGui::BeginChild("delete_list", ImVec2(list_w, list_h), false);
        {
            // The inner block ends the probe scope before EndChild.
            ui::ProbeScope scope("delete_list");
            for (const std::string& line : lines) ui::label(line, palette[ui::kSlotText], body, "path");
        }
        ImGui::EndChild();
    }

    dialog_footer_separator();
    RightToLeftRow row(px(26.0f));
    const std::string_view confirm = permanent ? tr("Supprimer", "Delete") : tr("Corbeille", "Recycle bin");
    // This button has a widget of its own instead of text_button, so the placing is done by hand,
    // with the same size formula.
    row.place(dialog_button_size(ui::IconName("trash-2"), confirm));
    if (ui::delete_confirm_button(error, confirm).clicked) {
        // `permanent` travels with the action, so what is carried out matches the wording the user
        // confirmed.
        result = action::Delete{targets, side, permanent};
        close = true;
    }
    if (row.cancel_button(palette)) close = true;
    row.end();
}

// ------------------------------------------------------------------ properties

void properties_close_row(const ui::ThemePalette& palette, bool& close) {
    const std::string_view text = tr("Fermer", "Close");
    // The row is built at the current cursor, so the caller must have drawn everything above it
    // first.
    RightToLeftRow row(px(26.0f));
    if (row.text_button(palette[ui::kSlotAccent], palette[ui::kSlotOnAccent], std::nullopt, text)) close = true;
    row.end();
}

void properties_window(bool& close, const std::vector<std::filesystem::path>& targets, std::uint64_t file_count,
                       std::uint64_t folder_count, std::uint64_t direct_size) {
    const ui::ThemePalette palette = ui::current_theme_palette();
    const ui::Rgba text = palette[ui::kSlotText];
    dialog_min_width(360.0f);
    if (ui::dialog_header(palette, "info", palette[ui::kSlotAccent], tr("Proprietes", "Properties"))) close = true;
    const ui::Font mono = ui::Font::family(FontFamily::Monospace, ui_style().text_sizes.monospace);
    // A single target is shown by its path; any other number, zero included, is shown as a count.
    if (targets.size() == 1) ui::label(path_display(targets.front()), text, mono, "what");
    else
        ui::label(fmt::format(fmt::runtime(tr("{} elements selectionnes", "{} items selected")), targets.size()), text,
                  mono, "what");
    ui::separator(6.0f);
    ui::label(fmt::format(fmt::runtime(tr("Fichiers : {}", "Files: {}")), file_count), text, ui::Font::body(), "files");
    ui::label(fmt::format(fmt::runtime(tr("Dossiers : {}", "Folders: {}")), folder_count), text, ui::Font::body(),
              "folders");
    ui::label(fmt::format(fmt::runtime(tr("Taille (fichiers directs) : {}", "Size (direct files): {}")),
                          format_byte_size(direct_size)),
              text, ui::Font::body(), "size");
    // The size above covers direct files alone, so the note appears as soon as at least one folder
    // is counted.
    if (folder_count != 0)
        ui::label(tr("La taille des sous-dossiers n'est pas incluse.", "Subfolder sizes are not included."),
                  rgba_of(ui_style().colors.weak_text), ui::Font::body(), "note");
    dialog_footer_separator();
    properties_close_row(palette, close);
}

}  // namespace tf
