/*
 * Lays out and draws the pieces of the job panels in the current ImGui window, so it must run
 * between that window's begin and end. PanelRow steers the cursor by hand: it remembers where the
 * row began, shifts each item down to centre it, and finally closes the row from that remembered
 * start. The size functions use the same fonts and paddings as the pieces, so a caller can work
 * out positions before drawing. Clicks come back as return values or fill an answer slot; the job
 * queue is not changed here.
 */
#include "shell/job_panel_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/conflict_names.h"
#include "ui/item.h"
#include "ui/style.h"
#include "ui/text_field.h"
#include "ui/widgets.h"
#include "util/lang.h"

namespace tf::job_ui {

using ui::px;

// Captures the cursor at construction, so build the row where it is to start and only after the
// previous row has ended.
PanelRow::PanelRow(float height) : start_(ui::to_point(ImGui::GetCursorScreenPos())), height_(height) {}

// Moves the cursor vertically only. Height 26 and item 13 give an offset of floor(6.5) = 6, a
// whole number; an item taller than the row starts at its top instead of above it.
void PanelRow::centre(float item_height) {
    const float x = ImGui::GetCursorScreenPos().x;
    ui::move_cursor_to(ImVec2(x, start_.y + std::max(0.0f, std::floor((height_ - item_height) * 0.5f))));
}

void PanelRow::place(float item_height, float gap_points) {
    // Skipped for the first item, which would otherwise be pulled up onto the line before the row.
    // It has to precede centre, because SameLine sets the cursor's height again.
    if (!first_) ImGui::SameLine(0.0f, px(gap_points));
    first_ = false;
    centre(item_height);
}

void PanelRow::place_at(float x, float item_height) {
    if (!first_) ImGui::SameLine();
    first_ = false;
    // Replaces the x that SameLine chose; centre then keeps this x and sets only the height.
    ui::move_cursor_to(ImVec2(x, ImGui::GetCursorScreenPos().y));
    centre(item_height);
}

float PanelRow::right() const { return ui::content_region_right(); }

void PanelRow::end() {
    if (first_) ui::item_size(ImVec2(0.0f, height_));  // an empty row keeps its height
    ui::end_line(ui::to_vec(start_), height_);
}

// "Ag" has both a tall letter and a descender, so the height does not depend on the actual label.
float plain_button_height() {
    return std::max(px(26.0f), std::ceil(ui::Font::body().measure("Ag").y + 2 * ui_style().button_padding.y));
}

float plain_button_width(std::string_view text) {
    return std::ceil(ui::Font::body().measure(text).x + 2 * ui_style().button_padding.x);
}

// Only the size is read from this icon, so its colour does not matter.
float icon_button_size() { return std::max(px(20.0f), ui::lucide_icon("x", 13.0f, ui::Rgba{}).size_px); }

float badge_width(ui::OptIcon icon, std::string_view text) {
    const ui::Font font = ui::Font::family(FontFamily::Proportional, 11.5f);
    // The 5 points are the gap between icon and text; without an icon both fall away.
    const float iw = icon ? ui::lucide_icon(*icon, 10.0f, ui::Rgba{}).size_px + px(5.0f) : 0.0f;
    return std::ceil(px(7.0f) * 2 + iw + font.measure(text).x);
}

float badge_height() {
    const ui::Font font = ui::Font::family(FontFamily::Proportional, 11.5f);
    return std::ceil(px(1.0f) * 2 + std::max(ui::interact_height(), font.measure("Ag").y));
}

float text_height(const ui::Font& font) { return font.measure("Ag").y; }
float text_width(const ui::Font& font, std::string_view text) { return font.measure(text).x; }

bool plain_button(const ui::ThemePalette& palette, std::string_view text) {
    return ui::icon_text_button(ui::Rgba::transparent(), palette[ui::kSlotText], std::nullopt, text).clicked;
}

bool icon_button(const ui::ThemePalette& palette, ui::IconName icon) {
    return ui::lucide_icon_image(icon, palette[ui::kSlotWeak]).clicked;
}

void progress_bar(const ui::ThemePalette& palette, float width, float height_points, float fraction) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 size(std::max(width, 1.0f), std::max(1.0f, px(height_points)));
    const ImVec2 max(pos.x + size.x, pos.y + size.y);
    // Claims the space before the visibility test below, so the layout is the same whether or not
    // the fill is drawn.
    ui::item_size(size, 0.0f);
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    if (ui::item_add(pos, max, 0) && f > 0.0f)
        ImGui::GetWindowDrawList()->AddRectFilled(pos, ImVec2(pos.x + size.x * f, max.y),
                                                  ui::col(palette[ui::kSlotAccent]));
    if (ui::ProbeItem* it = ui::probe_add("progress_bar", pos, max)) {
        it->text = fmt::format("{:.4f}", f);
        it->color = palette[ui::kSlotAccent];
    }
}

ui::Font mono(float points) { return ui::Font::family(FontFamily::MonoMedium, points); }

std::optional<std::size_t> button_row(const ui::ThemePalette& palette, std::initializer_list<std::string_view> texts) {
    // Held in an optional so that the row can be replaced by a new one when the buttons wrap.
    std::optional<PanelRow> row(std::in_place, plain_button_height());
    std::optional<std::size_t> clicked;
    std::size_t i = 0;
    float x = ImGui::GetCursorScreenPos().x;
    const float left = x, gap = px(4.0f);
    for (const std::string_view text : texts) {
        // A button that would pass the panel's right edge starts a new row under the
        // others: every answer stays whole and in view, whatever the panel's width.
        const float w = plain_button_width(text);
        // x is the right edge of the last button. With left 0, right edge 300, gap 4 and widths
        // 120, 100 and 90, the second ends at 224, and the third would end at 318, so it wraps.
        // The first button never wraps, however wide it is.
        if (i > 0 && x + gap + w > row->right()) {
            // Must come before emplace: the new row takes its start from the cursor, which this
            // call moves below the old one.
            row->end();
            row.emplace(plain_button_height());
            x = left;
        } else if (i > 0) {
            x += gap;
        }
        row->place(plain_button_height(), 4.0f);
        // The loop goes on after a click so that the remaining buttons are still drawn in this
        // frame. The index counts across wrapped rows.
        if (plain_button(palette, text)) clicked = i;
        x += w;
        ++i;
    }
    row->end();
    return clicked;
}

std::optional<zembops::TrashChoice> trash_answer_row(const ui::ThemePalette& palette, bool with_cancel_all) {
    const std::string_view permanent = tr("Supprimer definitivement", "Delete permanently");
    const std::string_view permanent_all = tr("Supprimer definitivement tout", "Delete permanently (all)");
    const std::string_view skip = tr("Ignorer", "Skip");
    const std::string_view skip_all = tr("Ignorer tout", "Skip all");
    // "Cancel all" stands last, so leaving it out does not shift the index of the other answers.
    const auto i =
        with_cancel_all
            ? button_row(palette, {permanent, permanent_all, skip, skip_all, tr("Annuler tout", "Cancel all")})
            : button_row(palette, {permanent, permanent_all, skip, skip_all});
    // The buttons are in the order of the choices' values.
    if (!i) return std::nullopt;
    return static_cast<zembops::TrashChoice>(*i);
}

// The callback gets a reference into the vector and may edit the job, but must not add or remove
// jobs while the loop runs.
void job_list(const char* id, float height, std::vector<zembops::Job>& jobs, float separator_points,
              const std::function<void(zembops::Job&)>& row) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild(id, ImVec2(0.0f, height), false);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (i > 0) ui::separator(separator_points);
        // Keyed by job id rather than position, so a row keeps its widget state when jobs before
        // it are moved or removed.
        const std::string key = fmt::format("job:{}", jobs[i].id);
        ImGui::PushID(key.c_str());
        {
            ui::ProbeScope scope(key);
            row(jobs[i]);
        }
        ImGui::PopID();
    }
    // ImGui requires this call whatever BeginChild returned, which is why that result is not
    // tested.
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void row_icon(PanelRow& row, ui::IconName icon, float points, ui::Rgba tint) {
    const ui::IconImage img = ui::lucide_icon(icon, points, tint);
    row.place(img.size_px);
    img.show();  // recorded in the probe as "icon:<name>"
}

void warning_line(PanelRow& row, const ui::ThemePalette& palette, float icon_points, std::string_view text) {
    row_icon(row, "triangle-alert", icon_points, palette[ui::kSlotWarning]);
    const ui::Font body = ui::Font::body();
    row.place(text_height(body));
    ui::label(text, palette[ui::kSlotWarning], body, "question");
}

bool conflict_name_field(std::string& name, float right_margin_points) {
    ui::TextFieldOptions opt;
    // The minimum wins over the available width, so in a very narrow panel the field may extend
    // past the edge.
    opt.width = std::max(ImGui::GetContentRegionAvail().x - px(right_margin_points), px(120.0f));
    return ui::text_field("conflict_name", name, opt).submitted;  // the name is read when answered
}

void conflict_refusal_line(zembops::Job& job, const ui::ThemePalette& palette) {
    // Runs in every frame the question is shown, hence false: the folder is not looked at again
    // for an unchanged name.
    if (const auto refusal = conflict_rename_refusal(job, false))
        ui::label(*refusal, palette[ui::kSlotDanger], ui::Font::body(), "rename_refusal");
}

void answer_rename(zembops::Job& job, std::optional<ConflictAnswer>& slot) {
    // Passes true to check the folder afresh at the moment of answering. On refusal the slot is
    // left as it was, so the question stays open.
    if (!conflict_rename_refusal(job, true)) slot = ConflictAnswer{job.id, zembops::ctl::Rename{job.conflict_name}};
}

}  // namespace tf::job_ui
