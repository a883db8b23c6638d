#pragma once
// The bodies of the file dialogs: new folder, new file, rename, delete confirmation and
// properties, plus the OK row of the alert. Each draws inside the window the modal-dialog
// step has begun; a confirmation writes a DialogAction into `result` and sets `close` in
// the same frame. The bodies touch nothing on disk.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog_action.h"
#include "pane/types.h"
#include "ui/icon_names.h"
#include "ui/palette.h"
#include "ui/toolkit_types.h"

namespace tf {

// A button row of the dialogs, laid out from the right edge of the available width: each
// `place` puts the cursor for the next item to the left of the previous one, centred
// vertically in a row as high as the interactive height (or the tallest item). `end`
// moves the cursor below the row.
class RightToLeftRow {
public:
    explicit RightToLeftRow(float min_height);
    void place(ImVec2 size);
    // Places and draws a text button of the dialogs: [icon 14 +] text in `colour` on `fill`,
    // corners rounded by 4, at least 26 high. True when clicked in this frame.
    bool text_button(ui::Rgba fill, ui::Rgba colour, ui::OptIcon icon, std::string_view text);
    // "Cancel" / "Annuler" in the text colour on a transparent fill.
    bool cancel_button(const ui::ThemePalette& palette);
    // What is left at the left of the items placed so far (position and width).
    ImVec2 left_pos(float item_height) const;
    float left_width() const;
    void end();

private:
    float origin_x_ = 0, origin_y_ = 0;  // the row's top-left corner, screen units
    float right_ = 0;
    float height_ = 0;
};

// Makes the current window's content at least `points` wide (the dialogs' minimum widths).
void dialog_min_width(float points);
// 4 points, a separator line, 6 points: what comes above every button row of the dialogs.
void dialog_footer_separator();

// The size of a text button of the dialogs ([icon 14 +] text, at least 26 high), as the
// shared widgets draw it.
ImVec2 dialog_button_size(ui::OptIcon icon, std::string_view text);

// One name field, submitted with Enter or the Create button.
void new_folder_dialog(bool& close, std::string& folder_name, std::optional<DialogAction>& result, PaneSide side);
void new_file_dialog(bool& close, std::string& file_name, std::optional<DialogAction>& result, PaneSide side,
                     bool edit_after_create);
// The item's full path above the name field; submitted with Enter or the Rename button.
void rename_dialog(bool& close, const std::filesystem::path& target, std::string& new_name,
                   std::optional<DialogAction>& result, PaneSide side);
// `title` is the window's title ("Permanent deletion" or "Move to recycle bin").
void delete_confirm_dialog(std::string_view title, bool& close, bool permanent,
                           const std::vector<std::filesystem::path>& targets, std::optional<DialogAction>& result,
                           PaneSide side);
// Figures computed by the opener; nothing is read from disk.
void properties_window(bool& close, const std::vector<std::filesystem::path>& targets, std::uint64_t file_count,
                       std::uint64_t folder_count, std::uint64_t direct_size);
// The Close button row of the properties window (laid out by the caller from the right).
void properties_close_row(const ui::ThemePalette& palette, bool& close);

// The content of the alert's button row (a row laid out from the right edge): the single
// "OK" button, on the accent fill; a click sets `close`, nothing else.
void alert_ok_row(const ui::ThemePalette& palette, bool& close);

}  // namespace tf
