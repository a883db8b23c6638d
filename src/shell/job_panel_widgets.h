#pragma once
// The small drawing pieces both job panels share: rows whose items are centred
// vertically, the plain text button, the icon button, the thin progress bar, the kind
// icon, the question rows and the rename field. Draws into the current ImGui window.
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/job_panels.h"
#include "ui/draw.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/screen_point.h"
#include "zembops/job.h"

namespace tf::job_ui {

// One row of items side by side, each centred vertically in the row's height (ImGui
// units). Call `place` before each item; `place_at` puts the next item at a given x (the
// right-aligned part); `end` moves the cursor under the row.
class PanelRow {
public:
    explicit PanelRow(float height);
    void place(float item_height, float gap_points = 6.0f);
    void place_at(float x, float item_height);
    // The right edge of the row's content area (screen units).
    float right() const;
    float height() const { return height_; }
    void end();

private:
    void centre(float item_height);
    ui::ScreenPoint start_;
    float height_;
    bool first_ = true;
};

// Heights and widths of the pieces below, ImGui units, for laying rows out.
float plain_button_height();
float plain_button_width(std::string_view text);
float icon_button_size();
float badge_width(ui::OptIcon icon, std::string_view text);
float badge_height();
float text_height(const ui::Font& font);
float text_width(const ui::Font& font, std::string_view text);

// A text button: the text in `text` colour on a transparent fill, corners 4, at least 26
// high. Its identity is the text under the current ID stack.
bool plain_button(const ui::ThemePalette& palette, std::string_view text);
// A frameless 13-point Lucide icon in the muted colour, at least 20 by 20.
bool icon_button(const ui::ThemePalette& palette, ui::IconName icon);
// A bar `height_points` high and `width` units wide on a transparent track, filled with the
// accent colour for `fraction` of its width (recorded as "progress_bar" with the fraction).
void progress_bar(const ui::ThemePalette& palette, float width, float height_points, float fraction);

// The mono figures font of the panels.
ui::Font mono(float points);

// A row of plain buttons 4 points apart; the index of the one clicked in this frame.
std::optional<std::size_t> button_row(const ui::ThemePalette& palette, std::initializer_list<std::string_view> texts);
// The answers to a trash question as a button row: "Delete permanently", "Delete
// permanently (all)", "Skip", "Skip all", and "Cancel all" when asked; the choice clicked.
std::optional<zembops::TrashChoice> trash_answer_row(const ui::ThemePalette& palette, bool with_cancel_all);

// The job list in a scroll area of its own filling `height` (0: what is left), without
// background: `row` draws each job under an identity and a probe scope "job:<id>", with a
// separator line `separator_points` high between two jobs.
void job_list(const char* id, float height, std::vector<zembops::Job>& jobs, float separator_points,
              const std::function<void(zembops::Job&)>& row);

// A Lucide icon laid out at the row's next place.
void row_icon(PanelRow& row, ui::IconName icon, float points, ui::Rgba tint);

// The warning row of a question: the "triangle-alert" icon at `icon_points` in the warning
// colour, then the text in the warning colour. Leaves the cursor on the row (SameLine).
void warning_line(PanelRow& row, const ui::ThemePalette& palette, float icon_points, std::string_view text);

// The rename field of a conflict question, editing `name` in place: the available width
// less `right_margin_points`, at least 120 points. True when Enter was pressed in it.
bool conflict_name_field(std::string& name, float right_margin_points = 0.0f);
// Under the question's row, in the error colour: why the field's name cannot answer the
// conflict (recorded as "rename_refusal"); nothing when it can. The folder is looked at
// once per name typed, not in every frame.
void conflict_refusal_line(zembops::Job& job, const ui::ThemePalette& palette);
// Puts the rename answer with the field's name into `slot`; nothing while that name is
// refused (it would meet the same conflict again), as the folder holds it now: the line
// under the field then shows what was found.
void answer_rename(zembops::Job& job, std::optional<ConflictAnswer>& slot);

}  // namespace tf::job_ui
