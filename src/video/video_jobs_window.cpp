// The compact video job list: header row and state row per job, in the bottom panel.
#include "video/video_jobs_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "ui/draw.h"
#include "ui/edge_panels.h"
#include "ui/icons.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"
#include "util/lang.h"
#include "util/path_utf8.h"
#include "video/video_queue.h"

namespace tf {
namespace {

std::string job_file_name(const std::filesystem::path& p) { return path_display(p.filename()); }

ui::Font mono_font(float points) { return ui::Font::family(FontFamily::MonoMedium, points); }

// A text button with a transparent fill and its caption in the strong text colour.
bool text_button(const ui::ThemePalette& palette, std::string_view text) {
    return ui::icon_text_button(ui::Rgba::transparent(), palette[ui::kSlotText], std::nullopt, text).clicked;
}

// The 3-point bar: the done part in the accent colour on a clear track.
void progress_bar(float percent, float width, const ui::ThemePalette& palette) {
    // A percentage below 0 or above 100 is held to the ends of the track: 37.5 gives 0.375, 104
    // gives 1, so the filled part never runs past the width given.
    const float fraction = std::clamp(percent / 100.0f, 0.0f, 1.0f);
    const float h = ui::px(3.0f);
    const float row_h = ui::interact_height();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The bar is centred in a row as tall as a button, so that it lines up with the Cancel button
    // drawn after it. With a row of 24 pixels and a bar of 3, it starts 10.5 pixels down.
    const ImVec2 bar_min(pos.x, pos.y + (row_h - h) * 0.5f);
    // Drawing through the draw list does not move the layout cursor. The dummy item takes up the
    // space, and without it the next item would land on top of the bar.
    ImGui::Dummy(ImVec2(width, row_h));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(bar_min, ImVec2(bar_min.x + width * fraction, bar_min.y + h), ui::col(palette[ui::kSlotAccent]));
    // The probe records the whole track, not just the filled part; the fill is reported as text
    // instead, so 37.5 percent reads "0.375".
    if (ui::ProbeItem* it = ui::probe_add("progress", bar_min, ImVec2(bar_min.x + width, bar_min.y + h))) {
        it->color = palette[ui::kSlotAccent];
        it->text = fmt::format("{:.3f}", fraction);
    }
}

}  // namespace

// The result holds positions, not ids, so it is good only until a job is erased from or added to
// the vector.
std::vector<std::size_t> listed_video_jobs(const std::vector<VideoJob>& jobs) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].in_list) rows.push_back(i);
    return rows;
}

std::string video_job_stats_text(const VideoJob& job) {
    const std::string_view rate = job.bitrate_text.empty() ? std::string_view("-") : std::string_view(job.bitrate_text);
    // The format is picked by language at run time, hence fmt::runtime; both forms must take the
    // same three values in the same order. A speed of 2.04 and 61.6 frames per second without a
    // bit rate read "2.0x - 62 fps - -" in English.
    return fmt::format(fmt::runtime(tr("{:.1f}x - {:.0f} im/s - {}", "{:.1f}x - {:.0f} fps - {}")), job.speed, job.fps,
                       rate);
}

void video_job_header_row(const VideoJob& job, const ui::ThemePalette& palette, VideoListRequests& req) {
    // Both values are taken before the icon and the name are laid out, because they describe the
    // whole row and the cursor moves with each item.
    const float start_x = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    ui::lucide_icon(lucide::IconName("film"), 15.0f, palette[ui::kSlotAccent]).show();
    ImGui::SameLine();
    ui::label(job_file_name(job.input_path), palette[ui::kSlotText], ui::Font::body(), "name");
    // Right to left: remove at the far right, restore to its left.
    const float button = ui::px(20.0f);
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // With a start of 8, 300 pixels available, buttons of 20 and a gap of 8, the first button goes
    // to 8 + 300 - 40 - 8 = 260. In a panel too narrow for both buttons the maximum stops the
    // position from going left of the cursor.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), start_x + avail - 2.0f * button - gap));
    {
        ui::ProbeScope scope("restore");
        if (ui::lucide_icon_image(lucide::IconName("chevron-up"), palette[ui::kSlotWeak], 13.0f).clicked)
            req.restore.push_back(job.id);
        ui::item_tooltip(tr("Agrandir", "Restore"));
    }
    // The gap is passed explicitly so that the spacing is the same one the position above was
    // computed with.
    ImGui::SameLine(0, gap);
    {
        ui::ProbeScope scope("remove");
        if (ui::lucide_icon_image(lucide::IconName("x"), palette[ui::kSlotWeak], 13.0f).clicked)
            req.remove.push_back(job.id);
    }
}

// A waiting job has no process to stop, so its Cancel ends in the job being erased from the
// vector.
void video_job_status_row(const VideoJob& job, const ui::ThemePalette& palette, VideoListRequests& req) {
    ui::status_badge(std::nullopt, tr("en attente", "waiting"), palette[ui::kSlotWeak], ui::Rgba::transparent());
    ImGui::SameLine();
    if (text_button(palette, tr("Annuler", "Cancel"))) req.cancel.push_back(job.id);
}

void video_job_running_row(const VideoJob& job, const ui::ThemePalette& palette, VideoListRequests& req) {
    // 90 points are kept free for the Cancel button, and the bar never gets narrower than 10
    // points. At one pixel per point, 400 pixels leave a bar of 310, and 60 leave one of 10.
    progress_bar(job.percent, std::max(ImGui::GetContentRegionAvail().x - ui::px(90.0f), ui::px(10.0f)), palette);
    ImGui::SameLine();
    if (text_button(palette, tr("Annuler", "Cancel"))) req.cancel.push_back(job.id);
    // No SameLine comes before this label, so it takes a line of its own. video_jobs_extra_points
    // reserves the height for it and must use the same font size.
    ui::label(video_job_stats_text(job), palette[ui::kSlotWeak], mono_font(11.5f), "stats");
}

void video_job_finished_row(const VideoJob& job, const ui::ThemePalette& palette, VideoListRequests& req) {
    // The result is read without a check, so the caller must pass a job that has one.
    const bool ok = job.result->ok;
    const ui::Rgba colour = ok ? palette[ui::kSlotSuccess] : palette[ui::kSlotDanger];
    ui::lucide_icon(ok ? lucide::IconName("circle-check") : lucide::IconName("triangle-alert"), 14.0f, colour).show();
    ImGui::SameLine();
    ui::label(job.result->message, colour, ui::Font::body(), "result");
    ImGui::SameLine();
    if (text_button(palette, tr("Fermer", "Close"))) req.remove.push_back(job.id);
}

void video_job_analysing_row(const ui::ThemePalette& palette) {
    ui::spinner(7.0f, palette[ui::kSlotText]);
    ImGui::SameLine();
    ui::label(tr("Analyse...", "Analyzing..."), palette[ui::kSlotText], ui::Font::body(), "analysing");
}

void video_job_rows(const std::vector<std::size_t>& rows, const std::vector<VideoJob>& jobs,
                    const ui::ThemePalette& palette, VideoListRequests& req) {
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const VideoJob& job = jobs[rows[k]];
        // ImGui takes an int here, so the 64-bit id is pushed as two halves. Ids 1 and 4294967297
        // share the lower half 1 but differ in the upper, 0 against 1, which keeps their buttons
        // apart. Each push is matched by a PopID after the switch, so a case must break and not
        // return.
        ImGui::PushID(static_cast<int>(job.id));
        ImGui::PushID(static_cast<int>(job.id >> 32));
        ui::ProbeScope scope(fmt::format("job:{}", job.id));
        video_job_header_row(job, palette, req);
        switch (job.state()) {
            case VideoJob::State::Queued: video_job_status_row(job, palette, req); break;
            case VideoJob::State::Running: video_job_running_row(job, palette, req); break;
            case VideoJob::State::Finished: video_job_finished_row(job, palette, req); break;
            case VideoJob::State::AnalysisFailed:
                ui::label(tr("Erreur d'analyse.", "Analysis error."), palette[ui::kSlotDanger], ui::Font::body(),
                          "analysis_error");
                break;
            case VideoJob::State::Preparing: video_job_analysing_row(palette); break;
        }
        ImGui::PopID();
        ImGui::PopID();
        if (k + 1 < rows.size()) ui::separator(6.0f);
    }
}

void video_jobs_panel(const std::vector<std::size_t>& rows, const std::vector<VideoJob>& jobs,
                      const ui::ThemePalette& palette, VideoListRequests& req) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (ImGui::BeginChild("video_jobs_scroll", ImVec2(0, 0), false)) video_job_rows(rows, jobs, palette, req);
    // ImGui wants EndChild whatever BeginChild returned, so it stays outside the condition.
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// Cancelling and removing can erase a job and shift those behind it, which is why an index found
// for one request is not reused for the next.
void apply_video_list_requests(App& app, const VideoListRequests& req) {
    for (std::uint64_t id : req.restore)
        if (auto i = video_job_index(app.video_jobs, id)) app.video_jobs[*i].in_list = false;
    for (std::uint64_t id : req.cancel)
        if (auto i = video_job_index(app.video_jobs, id)) cancel_or_remove_video_job(app.video_jobs, *i);
    for (std::uint64_t id : req.remove)
        if (auto i = video_job_index(app.video_jobs, id)) remove_video_job(app.video_jobs, *i);
}

float video_jobs_extra_points(const std::vector<std::size_t>& rows, const std::vector<VideoJob>& jobs) {
    const auto running = std::count_if(rows.begin(), rows.end(),
                                       [&](std::size_t i) { return jobs[i].state() == VideoJob::State::Running; });
    // A running row is followed by its statistics line and the spacing above it.
    const float line = mono_font(11.5f).size_px + ImGui::GetStyle().ItemSpacing.y;
    // The height in pixels is turned into points and rounded up, so that a line is not cut off. At
    // 2 pixels per point, 31 pixels make 15.5, rounded to 16, and two running jobs need 32.
    return std::ceil(line / ui::px(1.0f)) * static_cast<float>(running);
}

void video_jobs_panel_step(App& app, PanelRegion& region) {
    const std::vector<std::size_t> rows = listed_video_jobs(app.video_jobs);
    if (rows.empty()) return;
    VideoListRequests req;
    edge_panel(region, video_jobs_panel(rows.size(), video_jobs_extra_points(rows, app.video_jobs)),
               [&](const ui::ThemePalette& palette) { video_jobs_panel(rows, app.video_jobs, palette, req); });
    // Requests are applied only once the rows are drawn, since an erase would leave the row
    // indices and the job references used while drawing pointing at the wrong jobs.
    apply_video_list_requests(app, req);
}

}  // namespace tf
