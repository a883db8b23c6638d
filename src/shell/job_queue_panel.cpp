// The queue panel: a header with the counts, one compact row per job with the controls
// that act on the queue, and a footer with the total work left.
#include <imgui.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "shell/job_panel_widgets.h"
#include "shell/job_panels.h"
#include "ui/item.h"
#include "ui/widgets.h"
#include "util/clock.h"
#include "util/lang.h"

namespace tf {
namespace {

using job_ui::PanelRow;
using ui::px;
using zembops::Job;

// In unscaled points. Layout code here passes it through `px`, but `conflict_name_field` is handed
// the plain value.
constexpr float kSideMargin = 12.0f;

// The right end of the content, inside the side margin.
float inner_right() { return ui::content_region_right() - px(kSideMargin); }

// The left part flows from item to item, while the legend and the close button are put at x
// positions worked out beforehand from the right edge.
void panel_header(const QueueFigures& figures, const ui::ThemePalette& palette, QueuePanelActions& actions) {
    const ui::Font title_font = ui::Font::family(FontFamily::SansSemiBold, 13.0f);
    const ui::Font counts_font = job_ui::mono(11.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + px(kSideMargin));
    PanelRow row(std::max(px(32.0f), job_ui::badge_height()));
    job_ui::row_icon(row, "list-ordered", 15.0f, palette[ui::kSlotAccent]);
    row.place(job_ui::text_height(title_font));
    ui::label("Operations", palette[ui::kSlotText], title_font, "title");
    row.place(job_ui::text_height(counts_font), 10.0f);
    ui::label(queue_counts_text(figures), palette[ui::kSlotWeak], counts_font, "counts");
    // From the right: the close button, then the fixed legend of the one-job-per-disk rule.
    const std::string_view legend = tr("Une seule a la fois par disque", "One at a time per disk");
    // Each item starts its own width to the left of the one after it. With the inner edge at 988,
    // a button of 20 and a badge of 150 at a scale of 1, the button starts at 968 and the badge at
    // 968 - 6 - 150 = 812. The badge must be measured with the same icon and text that are drawn,
    // or it would overlap the button or leave a gap.
    const float close_x = inner_right() - job_ui::icon_button_size();
    const float badge_x = close_x - px(6.0f) - job_ui::badge_width(ui::IconName("hard-drive"), legend);
    row.place_at(badge_x, job_ui::badge_height());
    ui::status_badge(ui::IconName("hard-drive"), legend, palette[ui::kSlotAccent], palette[ui::kSlotAccentFill]);
    row.place_at(close_x, job_ui::icon_button_size());
    if (job_ui::icon_button(palette, "x")) actions.close = true;
    row.end();
}

// Drawn for every job whatever its state; the state only decides which buttons stand at the right.
void row_header(const Job& job, const ui::ThemePalette& palette, QueuePanelActions& actions) {
    const ui::Font body = ui::Font::body();
    const ui::Font id_font = job_ui::mono(11.0f);
    const float b = job_ui::icon_button_size();
    PanelRow row(std::max(b, job_ui::text_height(body)));
    job_ui::row_icon(row, job_kind_icon(job.kind), 14.0f, palette[ui::kSlotAccent]);
    row.place(job_ui::text_height(body));
    ui::label(job.title, palette[ui::kSlotText], body, "title");
    row.place(job_ui::text_height(id_font));
    ui::label(fmt::format("#{}", job.id), palette[ui::kSlotWeak], id_font, "job_number");
    // From the right: x on every row; play, down, up for a queued job; pause or play for
    // a running job without a pending question. Laid out here from left to right.
    const bool queued = job.is_queued();
    // A job waiting for an answer gets no pause button, only x.
    const bool pausable = job.is_running() && !job.pending_conflict && !job.pending_trash_question;
    const float gap = px(2.0f);
    // This count must agree with the `next_button` calls below, because it fixes where the first
    // one starts. A queued job has 1 + 3 = 4 buttons: at 20 pixels each with gaps of 2 they take 4
    // * 20 + 3 * 2 = 86, so the last one ends exactly at the inner edge.
    const int buttons = 1 + (queued ? 3 : 0) + (pausable ? 1 : 0);
    float x = inner_right() - static_cast<float>(buttons) * b - static_cast<float>(buttons - 1) * gap;
    // Draws the button at `x`, moves `x` on to the next place and returns whether it was clicked.
    // The calls must therefore run in left to right order.
    auto next_button = [&](ui::IconName icon) {
        row.place_at(x, b);
        x += b + gap;
        return job_ui::icon_button(palette, icon);
    };
    if (queued) {
        // The moves are only recorded: the rows are still being walked, so the list must not be
        // reordered here.
        if (next_button("chevron-up")) actions.move_requests.push_back(MoveRequest{job.id, -1});
        if (next_button("chevron-down")) actions.move_requests.push_back(MoveRequest{job.id, +1});
        if (next_button("play")) actions.start_ids.push_back(job.id);
    }
    // `pausable` has to come first: it keeps `next_button` from running, which would draw a button
    // and use up a place that was not counted.
    if (pausable && next_button(job.paused ? ui::IconName("play") : ui::IconName("pause")))
        actions.pause_ids.push_back(job.id);
    // This panel has no list of dismissals, so x on a finished row goes into `cancel_ids` as well.
    if (next_button("x")) actions.cancel_ids.push_back(job.id);
    row.end();
}

// Two lines: the bar with the rate beside it, then the information line, which follows the ended
// row.
void running_lines(const Job& job, const ui::ThemePalette& palette) {
    const ui::Font figures = job_ui::mono(11.0f);
    PanelRow row(job_ui::text_height(figures));
    row.place(px(3.0f));
    // Measured from the cursor to the inner edge, so the side margin stays free, less 170 points
    // for the rate. From x = 12 to an edge at 988 at a scale of 1, the bar is 988 - 12 - 170 = 806
    // wide.
    job_ui::progress_bar(palette, inner_right() - ImGui::GetCursorScreenPos().x - px(170.0f), 3.0f,
                         job_progress_fraction(job));
    const std::string rate = queue_rate_text(job, now());
    row.place(job_ui::text_height(figures), 10.0f);
    ui::label(rate, palette[ui::kSlotWeak], figures, "rate");
    row.end();
    ui::label(queue_info_line(job), palette[ui::kSlotWeak], figures, "info");
}

// As in the operations panel, cancellation is tested before errors. The row keeps to one summary
// line and does not list the errors; only an end with neither gets an icon.
void finished_line(const Job& job, const ui::ThemePalette& palette) {
    const std::string text = queue_finished_text(job);
    if (job.cancelled) {
        ui::label(text, palette[ui::kSlotWeak], ui::Font::body(), "summary");
    } else if (!job.errors.empty()) {
        ui::label(text, palette[ui::kSlotDanger], ui::Font::body(), "summary");
    } else {
        const ui::Font figures = job_ui::mono(11.0f);
        PanelRow row(std::max(px(14.0f), job_ui::text_height(figures)));
        job_ui::row_icon(row, "circle-check", 14.0f, palette[ui::kSlotSuccess]);
        row.place(job_ui::text_height(figures));
        ui::label(text, palette[ui::kSlotWeak], figures, "summary");
        row.end();
    }
}

// The item spacing is zero while rows are drawn, so the 9 points above and below are the row's
// whole vertical margin.
void job_row(Job& job, const ui::ThemePalette& palette, QueuePanelActions& actions) {
    ImGui::Indent(px(kSideMargin));
    ui::add_space(9.0f);
    row_header(job, palette, actions);
    // Same order of states as in the operations panel: queued first, open questions before
    // finished, running as the rest.
    if (job.is_queued()) {
        ui::status_badge(std::nullopt, job_waiting_text(job), palette[ui::kSlotWeak], ui::Rgba::transparent());
    } else if (job.pending_conflict) {
        PanelRow row(std::max(ImGui::GetFrameHeight(), px(20.0f)));
        job_ui::warning_line(row, palette, 13.0f, job_conflict_text(job));
        row.place(ImGui::GetFrameHeight(), 10.0f);
        // Kept until the buttons have run, so that a click in this frame, or an answer from a row
        // above, is not replaced by Enter.
        const bool enter = job_ui::conflict_name_field(job.conflict_name, kSideMargin);
        row.end();
        job_ui::conflict_refusal_line(job, palette);
        queue_conflict_prompt(job, palette, actions);
        // Enter in the field answers Rename, as the button does.
        if (enter && !actions.conflict_answer) job_ui::answer_rename(job, actions.conflict_answer);
    } else if (job.pending_trash_question) {
        PanelRow row(std::max(job_ui::text_height(ui::Font::body()), px(20.0f)));
        job_ui::warning_line(row, palette, 13.0f, job_trash_question_text(job));
        row.end();
        queue_delete_prompt(job, palette, actions);
    } else if (job.finished) {
        finished_line(job, palette);
    } else {
        running_lines(job, palette);
    }
    ui::add_space(9.0f);
    // Must take back exactly what was indented at the top. A return before this line would shift
    // the later rows to the right.
    ImGui::Unindent(px(kSideMargin));
}

// Laid out from the right: Clear finished at the right edge, then Pause all / Resume all.
void toolbar_buttons(PanelRow& row, const QueueFigures& figures, const ui::ThemePalette& palette,
                     QueuePanelActions& actions) {
    const std::string_view clear = tr("Vider les terminees", "Clear finished");
    // The text names what a click will do: once everything is paused it offers to resume.
    const std::string_view all =
        figures.all_paused ? tr("Tout reprendre", "Resume all") : tr("Tout suspendre", "Pause all");
    const float h = job_ui::plain_button_height();
    // Both places are worked out before drawing, from the right. With the inner edge at 988 and
    // widths of 110 and 80 at a scale of 1, Clear finished starts at 878 and the other at 878 - 6
    // - 80 = 792.
    const float clear_x = inner_right() - job_ui::plain_button_width(clear);
    const float all_x = clear_x - px(6.0f) - job_ui::plain_button_width(all);
    row.place_at(all_x, h);
    // The same flag is set for pausing and resuming; the direction is not part of the record.
    if (job_ui::plain_button(palette, all)) actions.pause_all = true;
    row.place_at(clear_x, h);
    if (job_ui::plain_button(palette, clear)) actions.clear_finished = true;
}

void panel_footer(const std::vector<Job>& jobs, const QueueFigures& figures, const ui::ThemePalette& palette,
                  QueuePanelActions& actions) {
    const ui::Font figures_font = job_ui::mono(11.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + px(kSideMargin));
    // `transfer_queue_window` sets aside this same height for the footer, so the two expressions
    // must change together.
    PanelRow row(std::max(px(32.0f), job_ui::plain_button_height()));
    row.place(job_ui::text_height(figures_font));
    ui::label(queue_footer_text(jobs, now()), palette[ui::kSlotWeak], figures_font, "total");
    toolbar_buttons(row, figures, palette, actions);
    row.end();
}

}  // namespace

// The footer's two buttons in a row of their own. `panel_footer` calls `toolbar_buttons` directly
// because there they share a row with the total.
void queue_toolbar(const QueueFigures& figures, const ui::ThemePalette& palette, QueuePanelActions& actions) {
    PanelRow row(job_ui::plain_button_height());
    toolbar_buttons(row, figures, palette, actions);
    row.end();
}

void queue_conflict_prompt(Job& job, const ui::ThemePalette& palette, QueuePanelActions& actions) {
    using namespace zembops;
    const auto i =
        job_ui::button_row(palette, {tr("Remplacer", "Replace"), tr("Ignorer", "Skip"), tr("Renommer", "Rename")});
    if (!i) return;
    // Rename is the last button here, not the first as in `op_conflict_prompt`, so indexes 0 and 1
    // can pick from `answers` without a shift.
    if (*i == 2) {
        // The field's text as it is at the click; a refused name answers nothing (the
        // reason shows under the field).
        job_ui::answer_rename(job, actions.conflict_answer);
        return;
    }
    const JobControl answers[] = {ctl::Replace{}, ctl::Skip{}};
    actions.conflict_answer = ConflictAnswer{job.id, answers[*i]};
}

void queue_delete_prompt(const Job& job, const ui::ThemePalette& palette, QueuePanelActions& actions) {
    // `false` leaves Cancel all out of the row.
    if (auto choice = job_ui::trash_answer_row(palette, false))
        actions.recycle_bin_answer = TrashAnswer{job.id, *choice};
}

void transfer_queue_window(std::vector<Job>& jobs, const QueueFigures& figures, const ui::ThemePalette& palette,
                           QueuePanelActions& actions) {
    // Rows follow each other without spacing: 64 points a row, margins included.
    const ImVec2 spacing(px(6.0f), 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing);
    panel_header(figures, palette, actions);
    ui::separator(1.0f);
    const float footer = std::max(px(32.0f), job_ui::plain_button_height());
    // The rows get what is left under the header after the footer, the second separator and the
    // spacing around it. With 300 pixels left, a footer of 32 and a scale of 1 that is 300 - 32 -
    // 1 - 0 = 267. The floor of 1 keeps the height positive in a very short panel, since ImGui
    // reads zero or less as relative to the space left.
    const float rows_height = std::max(1.0f, ImGui::GetContentRegionAvail().y - footer - px(1.0f) - 2 * spacing.y);
    job_ui::job_list("queue_scroll", rows_height, jobs, 1.0f, [&](Job& job) { job_row(job, palette, actions); });
    ui::separator(1.0f);
    panel_footer(jobs, figures, palette, actions);
    ImGui::PopStyleVar();
}

}  // namespace tf
