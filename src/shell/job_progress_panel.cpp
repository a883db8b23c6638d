// The operations panel: every job of the list with its header and, by its state, a
// waiting badge, a conflict or trash question, a running row or the summary of its end.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "shell/job_panel_widgets.h"
#include "shell/job_panels.h"
#include "ui/widgets.h"
#include "util/clock.h"
#include "util/lang.h"

namespace tf {
namespace {

using job_ui::PanelRow;
using ui::px;
using zembops::Job;

// Each `place` call gets the height of the item drawn right after it, so the icon, the title and
// the smaller number line up in one row. The row is at least 20 points high and grows with the
// body font.
void job_header(const Job& job, const ui::ThemePalette& palette) {
    const ui::Font body = ui::Font::body();
    const ui::Font id_font = job_ui::mono(11.5f);
    PanelRow row(std::max(px(20.0f), job_ui::text_height(body)));
    job_ui::row_icon(row, job_kind_icon(job.kind), 15.0f, palette[ui::kSlotAccent]);
    row.place(job_ui::text_height(body));
    ui::label(job.title, palette[ui::kSlotText], body, "title");
    row.place(job_ui::text_height(id_font));
    ui::label(fmt::format("#{}", job.id), palette[ui::kSlotWeak], id_font, "job_number");
    row.end();
}

// The click only records the id. The job stays in the list for the rest of this frame and goes
// when the host applies the removals.
void queued_block(const Job& job, const ui::ThemePalette& palette, ProgressPanelActions& actions) {
    PanelRow row(job_ui::plain_button_height());
    row.place(job_ui::badge_height());
    ui::status_badge(std::nullopt, job_waiting_text(job), palette[ui::kSlotWeak], ui::Rgba::transparent());
    row.place(job_ui::plain_button_height());
    if (job_ui::plain_button(palette, tr("Annuler", "Cancel"))) actions.cancel_ids.push_back(job.id);
    row.end();
}

// Takes a mutable job because the field edits `conflict_name` in place. The refusal line and the
// buttons come after the row has ended, each below the field.
void conflict_block(Job& job, const ui::ThemePalette& palette, ProgressPanelActions& actions) {
    const ui::Font body = ui::Font::body();
    PanelRow row(std::max(ImGui::GetFrameHeight(), px(20.0f)));
    job_ui::warning_line(row, palette, 14.0f, job_conflict_text(job));
    row.place(job_ui::text_height(body), 12.0f);
    ui::label(tr("Nouveau nom :", "New name:"), palette[ui::kSlotText], body, "new_name_label");
    row.place(ImGui::GetFrameHeight());
    // Enter is only remembered here and is answered after the buttons have run. A button clicked
    // in this frame therefore wins, and so does an answer already given by a job higher in the
    // list, since all jobs share the one `conflict_answer`.
    const bool enter = job_ui::conflict_name_field(job.conflict_name);
    row.end();
    job_ui::conflict_refusal_line(job, palette);
    op_conflict_prompt(job, palette, actions);
    // Enter in the field answers Rename, as the button does.
    if (enter && !actions.conflict_answer) job_ui::answer_rename(job, actions.conflict_answer);
}

// The question's row is ended before `op_delete_prompt` lays out the answers, so the buttons stand
// under the text.
void trash_block(const Job& job, const ui::ThemePalette& palette, ProgressPanelActions& actions) {
    PanelRow row(std::max(job_ui::text_height(ui::Font::body()), px(20.0f)));
    job_ui::warning_line(row, palette, 14.0f, job_trash_question_text(job));
    row.end();
    op_delete_prompt(job, palette, actions);
}

void finished_block(const Job& job, const ui::ThemePalette& palette, ProgressPanelActions& actions) {
    const ui::Font body = ui::Font::body();
    PanelRow row(job_ui::plain_button_height());
    const std::string summary = progress_summary_text(job);
    // Cancellation is tested before errors: a cancelled job that also has errors gets the neutral
    // text colour and no icon, yet its errors are still listed below.
    if (job.cancelled) {
        row.place(job_ui::text_height(body));
        ui::label(summary, ui::Rgba::from_u32(ImGui::GetColorU32(ImGuiCol_Text)), body, "summary");
    } else if (!job.errors.empty()) {
        job_ui::row_icon(row, "triangle-alert", 14.0f, palette[ui::kSlotDanger]);
        row.place(job_ui::text_height(body));
        ui::label(summary, palette[ui::kSlotDanger], body, "summary");
    } else {
        job_ui::row_icon(row, "circle-check", 14.0f, palette[ui::kSlotSuccess]);
        row.place(job_ui::text_height(body));
        ui::label(summary, palette[ui::kSlotSuccess], body, "summary");
    }
    row.place(job_ui::plain_button_height(), 12.0f);
    if (job_ui::plain_button(palette, tr("Fermer", "Close"))) actions.dismiss_ids.push_back(job.id);
    row.end();
    // Must return before the child window: with no errors the height would be 0, which ImGui takes
    // as "fill the space left".
    if (job.errors.empty()) return;
    // Each job keeps its own scroll position.
    const float line = job_ui::text_height(body) + ImGui::GetStyle().ItemSpacing.y;
    // The box grows with the errors up to 60 points, then scrolls. With a line of 18 pixels and a
    // scale of 1, two errors give 36, while four give min(60, 72) = 60.
    const float height = std::min(px(60.0f), line * static_cast<float>(job.errors.size()));
    ImGui::BeginChild(fmt::format("op_errors{}", job.id).c_str(), ImVec2(0.0f, height), false);
    {
        ui::ProbeScope scope("op_errors");
        for (const auto& e : job.errors) ui::label(job_error_line(e), palette[ui::kSlotWeak], body, "error");
    }
    // ImGui wants `EndChild` after every `BeginChild`, whatever that returned, so the result is
    // not tested.
    ImGui::EndChild();
}

// The block of a job that matched none of the other states, so it can count on there being no open
// question.
void running_block(const Job& job, const ui::ThemePalette& palette, ProgressPanelActions& actions) {
    const ui::Font figures = job_ui::mono(11.5f);
    PanelRow row(job_ui::plain_button_height());
    row.place(px(3.0f));
    // The bar takes the width left in the row less 260 points, which are kept for the file count,
    // the paused badge and the two buttons. With 700 pixels left at a scale of 1 it is 440 wide.
    // Anything added to this row needs a larger reserve.
    job_ui::progress_bar(palette, ImGui::GetContentRegionAvail().x - px(260.0f), 3.0f, job_progress_fraction(job));
    row.place(job_ui::text_height(figures), 10.0f);
    ui::label(progress_files_text(job), palette[ui::kSlotWeak], figures, "files");
    if (job.paused) {
        row.place(job_ui::badge_height());
        ui::status_badge(ui::IconName("pause"), tr("En pause", "Paused"), palette[ui::kSlotWeak],
                         ui::Rgba::transparent());
    }
    row.place(job_ui::icon_button_size());
    // The icon shows what a click will do, but both directions go into the same list; only the id
    // is recorded, not whether to pause or to resume.
    if (job_ui::icon_button(palette, job.paused ? ui::IconName("play") : ui::IconName("pause")))
        actions.pause_ids.push_back(job.id);
    row.place(job_ui::plain_button_height());
    if (job_ui::plain_button(palette, tr("Annuler", "Cancel"))) actions.cancel_ids.push_back(job.id);
    row.end();
    // The line is skipped when there is nothing to tell, so the block then takes no height for it.
    const std::string info = progress_info_line(job, now());
    if (!info.empty()) ui::label(info, palette[ui::kSlotWeak], figures, "info");
}

}  // namespace

// Rename is handled apart from the other buttons because it depends on the field and may give no
// answer, while the other five always set one.
void op_conflict_prompt(Job& job, const ui::ThemePalette& palette, ProgressPanelActions& actions) {
    using namespace zembops;
    const auto i = job_ui::button_row(
        palette, {tr("Renommer", "Rename"), tr("Remplacer", "Replace"), tr("Remplacer tout", "Replace all"),
                  tr("Ignorer", "Skip"), tr("Ignorer tout", "Skip all"), tr("Annuler tout", "Cancel all")});
    if (!i) return;
    if (*i == 0) {
        // The field's text as it is at the click; a refused name answers nothing (the
        // reason shows under the field).
        job_ui::answer_rename(job, actions.conflict_answer);
        return;
    }
    // Must keep the order of the buttons after Rename. The index is shifted by one because Rename
    // is button 0: Skip is button 3 and so reads `answers[2]`.
    const JobControl answers[] = {ctl::Replace{}, ctl::ReplaceAll{}, ctl::Skip{}, ctl::SkipAll{}, ctl::CancelAll{}};
    actions.conflict_answer = ConflictAnswer{job.id, answers[*i - 1]};
}

void op_delete_prompt(const Job& job, const ui::ThemePalette& palette, ProgressPanelActions& actions) {
    // `true` asks for the full row, with Cancel all; the queue panel passes `false`.
    if (auto choice = job_ui::trash_answer_row(palette, true))
        actions.recycle_bin_answer = TrashAnswer{job.id, *choice};
}

void operation_progress_window(std::vector<Job>& jobs, const ui::ThemePalette& palette, ProgressPanelActions& actions) {
    // 84 points a job: header, one block row, the information line and the separator.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(px(6.0f), px(4.0f)));
    job_ui::job_list("op_scroll", 0.0f, jobs, 8.0f, [&](Job& job) {
        job_header(job, palette);
        // The first state that matches decides the block, so the order matters: a queued job shows
        // its badge before anything else, and an open question comes before the finished summary.
        // Running is what remains.
        if (job.is_queued()) queued_block(job, palette, actions);
        else if (job.pending_conflict) conflict_block(job, palette, actions);
        else if (job.pending_trash_question) trash_block(job, palette, actions);
        else if (job.finished) finished_block(job, palette, actions);
        else running_block(job, palette, actions);
    });
    // Has to match the push above, or the spacing would leak into whatever is drawn next.
    ImGui::PopStyleVar();
}

}  // namespace tf
