// The video compression window: header, analysis states, media information, the settings
// grid, output line, encoder line with the size estimate, progress or result, the ffmpeg
// log and the button row. Drawn every frame from the job.
#include "video/video_compress_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "app/app.h"
#include "platform/folder_picker.h"
#include "platform/launcher.h"
#include "ui/draw.h"
#include "ui/icons.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"
#include "util/format.h"
#include "util/lang.h"
#include "util/path_utf8.h"
#include "video/encoders.h"
#include "video/estimate.h"
#include "video/output_name.h"
#include "video/video_queue.h"

namespace tf {
namespace {

// A job stores up to 500 log lines, but the window draws at most this many, because a label is
// laid out per line on each frame the log is open.
constexpr std::size_t kLogLinesShown = 200;

ui::Font mono(float points) { return ui::Font::family(FontFamily::MonoMedium, points); }

std::string file_name_text(const std::filesystem::path& p) { return path_display(p.filename()); }

// The cases must cover the values 0 to 5, because the encoder combo builds its options by casting
// those integers to the enum.
std::string_view encoder_label(VideoEncoderChoice c) {
    switch (c) {
        case VideoEncoderChoice::Automatic: return tr("Automatique", "Automatic");
        case VideoEncoderChoice::Amf: return "AMD AMF";
        case VideoEncoderChoice::Nvenc: return "NVIDIA NVENC";
        case VideoEncoderChoice::Qsv: return "Intel QSV";
        case VideoEncoderChoice::MediaFoundation:
            return tr("Media Foundation (ex. Adreno)", "Media Foundation (e.g. Adreno)");
        case VideoEncoderChoice::Software: return tr("Logiciel (CPU)", "Software (CPU)");
    }
    // Reached only for a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new enumerator has no label.
    return "";
}

std::string_view resolution_label(ResolutionPreset r) {
    switch (r) {
        case ResolutionPreset::Unscaled: return tr("Originale", "Original");
        case ResolutionPreset::P2160: return "4K (3840x2160)";
        case ResolutionPreset::P1440: return "1440p (2560x1440)";
        case ResolutionPreset::P1080: return "1080p (1920x1080)";
        case ResolutionPreset::P720: return "720p (1280x720)";
        case ResolutionPreset::P480: return "480p (854x480)";
        case ResolutionPreset::P360: return "360p (640x360)";
        case ResolutionPreset::Custom: return tr("Personnalisee", "Custom");
    }
    return "";
}

// Starts a new line when the next item of `width` does not fit beside the last one.
void wrap_same_line(float width) {
    // SameLine comes first so that the available width is measured from the right end of the last
    // item. When the item does not fit, NewLine moves the cursor down again. With 80 pixels left,
    // a width of 90 wraps and a width of 70 stays.
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

void space_separator_space(float before, float after) {
    ui::add_space(before);
    ui::separator(1.0f);
    ui::add_space(after);
}

// A segmented choice inside its 1-point frame.
template <class T>
bool framed_choice(std::span<const ui::SegmentOption> options, T& value, const ui::ThemePalette& palette) {
    ui::FramedGroup frame(
        {.border = palette[ui::kSlotBorder], .border_width = 1.0f, .rounding = 4.0f, .margin = {2, 2, 2, 2}});
    std::uint8_t v = static_cast<std::uint8_t>(value);
    bool changed = false;
    ui::segmented_choice(options, v, palette, changed);
    frame.end();
    if (changed) value = static_cast<T>(v);
    return changed;
}

// A combo box over `count` values; records the closed text and one option per value.
template <class T, class Label>
void enum_combo(const char* id, std::string_view probe, T& value, int count, Label label) {
    // ImGui needs zero-terminated text and the label functions return views, hence the copy. It is
    // taken before the list is drawn, so in the frame of a new choice the probe still records the
    // previous text, which is what the box showed.
    const std::string closed(label(value));
    if (ImGui::BeginCombo(id, closed.c_str())) {
        for (int i = 0; i < count; ++i) {
            const T v = static_cast<T>(i);
            const std::string text(label(v));
            if (ImGui::Selectable(text.c_str(), v == value)) value = v;
            if (ui::ProbeItem* it = ui::probe_add("option:" + text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()))
                it->selected = v == value;
        }
        ImGui::EndCombo();
    }
    // Recorded outside the `if`, so the box is reported whether its list is open or not.
    if (ui::ProbeItem* it = ui::probe_add(probe, ImGui::GetItemRectMin(), ImGui::GetItemRectMax())) it->text = closed;
}

// Must be called inside an open table. It starts a row and leaves the cursor in column 1, so
// whatever the caller draws next becomes that row's control. Aligning to the frame padding puts
// the plain text level with framed widgets.
void grid_label(std::string_view text, const ui::ThemePalette& palette) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ui::label(text, palette[ui::kSlotText]);
    ImGui::TableSetColumnIndex(1);
}

bool secondary_button(const ui::ThemePalette& palette, std::string_view text) {
    return ui::icon_text_button(ui::Rgba::transparent(), palette[ui::kSlotText], std::nullopt, text).clicked;
}

// `request` has no usable default: the row writes through it on a click without a test, so each
// button needs a valid target. `text` is a view and must stay valid while the row is drawn.
struct RowButton {
    std::string_view text;
    bool primary = false;
    bool* request = nullptr;
};

// Right-aligned buttons; the first one listed is at the right edge.
void compress_button_row(std::initializer_list<RowButton> from_right, const ui::ThemePalette& palette) {
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    float total = 0;
    for (const RowButton& b : from_right) total += ui::icon_text_button_size(std::nullopt, b.text).x;
    total += gap * static_cast<float>(from_right.size() - 1);
    // The lower bound of 0 keeps the row from starting left of the cursor when the window is
    // narrower than the buttons.
    const float x = ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - total);
    ImGui::SetCursorPosX(x);
    bool first = true;
    // ImGui lays items out from left to right, so the list is walked backwards to leave its first
    // entry at the right edge.
    for (auto it = std::rbegin(from_right); it != std::rend(from_right); ++it) {
        if (!first) ImGui::SameLine(0, gap);
        first = false;
        const ui::Rgba fill = it->primary ? palette[ui::kSlotAccent] : ui::Rgba::transparent();
        const ui::Rgba text = it->primary ? palette[ui::kSlotOnAccent] : palette[ui::kSlotText];
        if (ui::icon_text_button(fill, text, std::nullopt, it->text).clicked) *it->request = true;
    }
}

// The window is created without a title bar, so this row supplies the file name and the minimize
// and close controls in all of the body's states.
void compress_header_row(VideoJob& job, VideoWindowRequests& req, const ui::ThemePalette& palette) {
    const float start_x = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    ui::lucide_icon(lucide::IconName("film"), 15.0f, palette[ui::kSlotAccent]).show();
    ImGui::SameLine(0, ui::px(9.0f));
    ui::label(file_name_text(job.input_path), palette[ui::kSlotText], ui::Font::family(FontFamily::SansSemiBold, 14.0f),
              "name");
    const float button = ui::px(20.0f);
    const float gap = ui::px(9.0f);
    // Reserves two 20-point buttons and the gap between them at the right edge. At scale 1, with a
    // start of 8 and 600 available, the first button goes to 8 + 600 - 40 - 9 = 559.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), start_x + avail - 2.0f * button - gap));
    {
        ui::ProbeScope scope("minimize");
        // Minimizing changes the job directly because it leaves the job list intact: this frame is
        // still drawn to its end, and the window step skips the job from the next frame on.
        // Closing removes the job, so it is only recorded as a request.
        if (ui::lucide_icon_image(lucide::IconName("chevron-down"), palette[ui::kSlotWeak], 13.0f).clicked)
            job.in_list = true;
        ui::item_tooltip(tr("Reduire", "Minimize"));
    }
    ImGui::SameLine(0, gap);
    {
        ui::ProbeScope scope("close");
        if (ui::lucide_icon_image(lucide::IconName("x"), palette[ui::kSlotWeak], 14.0f).clicked) req.close = true;
    }
}

void media_row(const MediaInfo& m, const ui::ThemePalette& palette) {
    const ui::Rgba weak = palette[ui::kSlotWeak];
    ui::label(fmt::format("{}x{}", m.width, m.height), palette[ui::kSlotText], ui::Font::body(), "dimensions");
    std::vector<std::pair<std::string, const char*>> parts = {
        {m.video_codec, "codec"},
        {fmt::format("{:.2f} fps", m.frame_rate), "frame_rate"},
        {format_duration(m.duration), "duration"},
        {format_byte_size(m.size), "size"},
    };
    // A bit rate of 0 means that none is known, and the entry is left out. Otherwise it is shown
    // in decimal megabits: 8500000 becomes "8.5 Mb/s".
    if (m.bit_rate != 0)
        parts.emplace_back(fmt::format("{:.1f} Mb/s", static_cast<double>(m.bit_rate) / 1e6), "bit_rate");
    for (const auto& [text, name] : parts) {
        // The extra 10 points make room for the divider drawn before the text, so the two wrap
        // together.
        wrap_same_line(ui::Font::body().measure(text).x + ui::px(10.0f));
        ui::toolbar_divider(palette);
        ImGui::SameLine();
        ui::label(text, weak, ui::Font::body(), name);
    }
    if (m.audio_tracks.empty()) return;
    ui::ProbeScope scope("audio");
    bool first = true;
    for (const AudioTrack& t : m.audio_tracks) {
        const std::string text = audio_track_badge_text(t);
        // The first badge skips this call and therefore starts a line of its own below the media
        // values; later badges continue beside it while they fit. The extra 16 points allow for
        // the badge's size beyond its text.
        if (!first) wrap_same_line(ui::Font::body().measure(text).x + ui::px(16.0f));
        first = false;
        ui::status_badge(std::nullopt, text, weak, ui::Rgba::transparent());
    }
}

void progress_block(const VideoJob& job, const ui::ThemePalette& palette) {
    ui::add_space(6.0f);
    // Converts percent to the 0 to 1 range that ImGui expects, so 37.5 gives 0.375. The clamp
    // holds back values outside 0 to 100.
    const float fraction = std::clamp(job.percent / 100.0f, 0.0f, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, ImGui::ColorConvertU32ToFloat4(ui::col(palette[ui::kSlotAccent])));
    // A width of -FLT_MIN stretches the bar to the right edge, and the empty overlay text
    // suppresses the percentage ImGui would print by default. The bar takes its fill from the
    // PlotHistogram colour, which is why that one is pushed.
    ImGui::ProgressBar(fraction, ImVec2(-FLT_MIN, 0), "");
    ImGui::PopStyleColor();
    if (ui::ProbeItem* it = ui::probe_add("progress", ImGui::GetItemRectMin(), ImGui::GetItemRectMax())) {
        it->text = fmt::format("{:.3f}", fraction);
        it->color = palette[ui::kSlotAccent];
    }
    const std::string_view rate = job.bitrate_text.empty() ? std::string_view("-") : std::string_view(job.bitrate_text);
    // The format string is picked by language at run time, so fmt cannot check it while compiling.
    // Both translations must keep the same placeholders in the same order, or formatting throws or
    // swaps the values.
    ui::label(fmt::format(fmt::runtime(tr("{:.1f}x - {:.0f} im/s - {}", "{:.1f}x - {:.0f} fps - {}")), job.speed,
                          job.fps, rate),
              palette[ui::kSlotWeak], mono(11.0f), "stats");
}

void log_section(const VideoJob& job, const ui::ThemePalette& palette) {
    // ImGui does not display what follows "##" but includes it in the widget's ID. The probe entry
    // below gets the visible title without it.
    const std::string title = fmt::format("{}##video_log", tr("Journal ffmpeg", "ffmpeg log"));
    const bool open = ImGui::CollapsingHeader(title.c_str());
    if (ui::ProbeItem* it = ui::probe_add("log_header", ImGui::GetItemRectMin(), ImGui::GetItemRectMax())) {
        it->text = std::string(tr("Journal ffmpeg", "ffmpeg log"));
        it->selected = open;
    }
    if (!open) return;
    const std::vector<std::string_view> lines = video_log_lines_shown(job.log_lines);
    const ui::Font font = mono(10.5f);
    // The area grows with the log up to 120 points, then scrolls. With a spacing of 4 at scale 1,
    // 3 lines want 3 * (10.5 + 4) = 43.5 points, while 200 lines want 2900 and get 120.
    const float wanted = static_cast<float>(lines.size()) * (font.size_px + ImGui::GetStyle().ItemSpacing.y);
    if (ImGui::BeginChild("video_log_lines", ImVec2(0, std::min(wanted, ui::px(120.0f))), false)) {
        ui::ProbeScope scope("log");
        for (std::string_view line : lines) ui::label(line, palette[ui::kSlotWeak], font, "line");
    }
    // ImGui requires EndChild after BeginChild whatever that returned, so it stays outside the
    // `if`.
    ImGui::EndChild();
}

// `job.media` must be set, as it is dereferenced without a test; the caller checks it first. The
// grid is drawn before the output name, encoder and estimate are worked out, so a setting changed
// in this frame already shows in those lines.
void settings_and_progress(VideoJob& job, VideoWindowRequests& req, const ui::ThemePalette& palette,
                           const std::vector<std::filesystem::path>& reserved) {
    const MediaInfo& media = *job.media;
    media_row(media, palette);
    space_separator_space(6.0f, 6.0f);
    video_settings_grid(job.settings, job.id, job.input_path, media, palette);
    // Until the name is frozen it is rebuilt on each drawn frame, following the settings and
    // avoiding the names in `reserved`. When no path can be built, the previous one stays.
    if (!video_output_name_frozen(job))
        if (auto out = build_video_output_path(media, job.settings, reserved)) job.output_path = *out;
    ui::add_space(4.0f);
    ui::label(path_display(job.output_path), palette[ui::kSlotWeak], mono(11.0f), "output");
    std::string encoder =
        fmt::format(fmt::runtime(tr("Encodeur : {}", "Encoder: {}")),
                    choose_video_encoder(job.settings.hevc, job.settings.encoder, job.usable_encoders));
    // Without an estimate the line ends after the encoder name.
    if (auto bytes = estimate_video_size(media, job.settings))
        encoder += fmt::format(fmt::runtime(tr("  -  Taille estimee : ~{}", "  -  Estimated size: ~{}")),
                               format_byte_size(*bytes));
    ui::label(encoder, palette[ui::kSlotWeak], ui::Font::body(), "encoder");
    ui::add_space(8.0f);
    ui::separator(1.0f);
    // `running` is tested before `result`, here and in the button choice below, so a running job
    // shows its progress even if it also holds a result.
    if (job.running) {
        progress_block(job, palette);
    } else if (job.result) {
        ui::label(job.result->message, job.result->ok ? palette[ui::kSlotSuccess] : palette[ui::kSlotDanger],
                  ui::Font::body(), "result");
    }
    if (!job.log_lines.empty()) log_section(job, palette);
    space_separator_space(4.0f, 6.0f);
    const std::string_view close = tr("Fermer", "Close");
    // A running job offers Cancel alone in this row, and a successful one offers its folder. The
    // last branch serves both a job not yet started and one whose encode failed, so a failed job
    // can be started again with changed settings.
    if (job.running) compress_button_row({{tr("Annuler", "Cancel"), false, &req.cancel}}, palette);
    else if (job.result && job.result->ok)
        compress_button_row(
            {{tr("Ouvrir le dossier", "Open folder"), true, &req.open_folder}, {close, false, &req.close}}, palette);
    else compress_button_row({{tr("Compresser", "Compress"), true, &req.start}, {close, false, &req.close}}, palette);
}

}  // namespace

// The views point into the strings of `lines`, so they must be used before the deque changes; the
// log section draws them in the same frame.
std::vector<std::string_view> video_log_lines_shown(const std::deque<std::string>& lines) {
    std::vector<std::string_view> shown;
    const std::size_t n = std::min(lines.size(), kLogLinesShown);
    shown.reserve(n);
    // Walks back from the end: with 500 stored lines it takes indices 499 down to 300, and with 3
    // it takes 2, 1, 0.
    for (std::size_t k = 0; k < n; ++k) shown.emplace_back(lines[lines.size() - 1 - k]);
    return shown;
}

std::string audio_track_badge_text(const AudioTrack& t) {
    if (t.language.empty()) return fmt::format("{} {}ch", t.codec, t.channels);
    return fmt::format("{} {} {}ch", t.language, t.codec, t.channels);
}

// The index is stored from 0 and shown from 1: track 1 with language "eng" reads "#2 - eng". An
// index beyond the list, such as 4 with two tracks, gives "#5" without reading outside the vector.
std::string audio_track_choice_text(std::optional<std::size_t> track, const std::vector<AudioTrack>& tracks) {
    if (!track) return std::string(tr("Toutes", "All"));
    if (*track < tracks.size() && !tracks[*track].language.empty())
        return fmt::format("#{} - {}", *track + 1, tracks[*track].language);
    return fmt::format("#{}", *track + 1);
}

// The id after "##" is hidden by ImGui but keeps the windows of two jobs on files with equal names
// apart.
std::string video_window_identity(const VideoJob& job) {
    return fmt::format("{}##video_compress_{}", file_name_text(job.input_path), job.id);
}

void video_settings_grid(VideoSettings& s, std::uint64_t job_id, const std::filesystem::path& input_path,
                         const MediaInfo& media, const ui::ThemePalette& palette) {
    ImGui::PushID(fmt::format("video_compress_settings{}", job_id).c_str());
    ui::ProbeScope scope("settings");
    // A table takes its cell padding when it begins, so the style is pushed before BeginTable. The
    // pop after the table runs even if BeginTable returned false, which keeps the style stack
    // balanced.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ui::px(ImVec2(6.0f, 4.0f)));
    if (ImGui::BeginTable("video_compress_settings", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("control", ImGuiTableColumnFlags_WidthStretch);

        grid_label("Codec", palette);
        {
            static constexpr std::array<ui::SegmentOption, 2> kCodec = {{{0, "H.264"}, {1, "H.265"}}};
            framed_choice(kCodec, s.hevc, palette);
        }

        grid_label(tr("Encodeur", "Encoder"), palette);
        ImGui::SetNextItemWidth(ui::px(260.0f));
        // The 6 is the number of encoder choices and must grow with the enum and `encoder_label`;
        // a larger number would add options with an empty label.
        enum_combo(fmt::format("##video_compress_encoder{}", job_id).c_str(), "encoder", s.encoder, 6, encoder_label);

        grid_label("Resolution", palette);
        ImGui::SetNextItemWidth(ui::px(200.0f));
        // The 8 counts the resolution presets, including Custom as the last, and must follow the
        // enum in the same way.
        enum_combo(fmt::format("##video_compress_res{}", job_id).c_str(), "resolution", s.resolution, 8,
                   resolution_label);
        if (s.resolution == ResolutionPreset::Custom) {
            ImGui::SameLine();
            static constexpr std::uint32_t kMin = 160, kMax = 7680;
            // A stored width outside the range is corrected as soon as the field is shown, even if
            // nobody edits it: 100 becomes 160.
            s.custom_width = std::clamp(s.custom_width, kMin, kMax);
            ImGui::SetNextItemWidth(ui::px(110.0f));
            ImGui::DragScalar("##custom_width", ImGuiDataType_U32, &s.custom_width, 0.25f, &kMin, &kMax, "%u px",
                              ImGuiSliderFlags_AlwaysClamp);
            s.custom_width = std::clamp(s.custom_width, kMin, kMax);
            if (ui::ProbeItem* it = ui::probe_add("custom_width", ImGui::GetItemRectMin(), ImGui::GetItemRectMax()))
                it->text = std::to_string(s.custom_width);
        }

        grid_label(tr("Qualite", "Quality"), palette);
        {
            static constexpr std::uint32_t kMin = 0, kMax = 100;
            ImGui::SetNextItemWidth(ui::px(200.0f));
            ImGui::SliderScalar("##quality", ImGuiDataType_U32, &s.quality, &kMin, &kMax, "%u",
                                ImGuiSliderFlags_AlwaysClamp);
            if (ui::ProbeItem* it = ui::probe_add("quality", ImGui::GetItemRectMin(), ImGui::GetItemRectMax()))
                it->text = std::to_string(s.quality);
            ImGui::SameLine();
            ui::label(tr("meilleure <-> plus petit", "best <-> smallest"), palette[ui::kSlotWeak]);
        }

        grid_label(tr("Vitesse", "Speed"), palette);
        {
            // Built anew on each draw because `tr` gives text in the current language. The codec
            // and container options have fixed texts and can be static.
            const std::array<ui::SegmentOption, 4> speed = {
                {{0, tr("Rapide", "Fast")}, {1, tr("Equilibre", "Balanced")}, {2, tr("Lent", "Slow")}, {3, "Max"}}};
            framed_choice(std::span<const ui::SegmentOption>(speed), s.speed_preset, palette);
        }

        grid_label("Audio", palette);
        {
            const std::array<ui::SegmentOption, 3> audio = {
                {{0, tr("Copier", "Copy")}, {1, "AAC"}, {2, tr("Aucun", "None")}}};
            // The widget edits a copy, so the whole audio mode is replaced only on a reported
            // change. That replacement also resets the bit rate: going from AAC at 256 to Copy and
            // back to AAC gives 192 again.
            AudioModeKind kind = s.audio_mode.kind;
            if (framed_choice(std::span<const ui::SegmentOption>(audio), kind, palette))
                s.audio_mode = AudioMode{kind, kDefaultAacKbps};
            if (s.audio_mode.kind == AudioModeKind::Aac) {
                ImGui::SameLine();
                static constexpr std::uint32_t kMin = 32, kMax = 320;
                ImGui::SetNextItemWidth(ui::px(160.0f));
                ImGui::SliderScalar("##kbps", ImGuiDataType_U32, &s.audio_mode.kbps, &kMin, &kMax, "%u kb/s",
                                    ImGuiSliderFlags_AlwaysClamp);
                if (ui::ProbeItem* it = ui::probe_add("kbps", ImGui::GetItemRectMin(), ImGui::GetItemRectMax()))
                    it->text = std::to_string(s.audio_mode.kbps);
            }
        }

        // With one track or none there is nothing to choose, so the row is left out and
        // `audio_track` keeps its value.
        if (media.audio_tracks.size() > 1) {
            grid_label(tr("Piste audio", "Audio track"), palette);
            const std::string closed = audio_track_choice_text(s.audio_track, media.audio_tracks);
            fonts_note_widget_text(closed);
            ImGui::SetNextItemWidth(ui::px(200.0f));
            if (ImGui::BeginCombo(fmt::format("##video_compress_track{}", job_id).c_str(), closed.c_str())) {
                const std::string all(tr("Toutes", "All"));
                if (ImGui::Selectable(all.c_str(), !s.audio_track)) s.audio_track.reset();
                ui::probe_add("option:" + all, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                for (std::size_t i = 0; i < media.audio_tracks.size(); ++i) {
                    const std::string text = audio_track_choice_text(i, media.audio_tracks);
                    fonts_note_widget_text(text);
                    ImGui::PushID(static_cast<int>(i));
                    // An empty optional compares unequal to any index, so no single track is
                    // highlighted while "All" is in force.
                    if (ImGui::Selectable(text.c_str(), s.audio_track == i)) s.audio_track = i;
                    ImGui::PopID();
                    ui::probe_add("option:" + text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                }
                ImGui::EndCombo();
            }
            if (ui::ProbeItem* it = ui::probe_add("track", ImGui::GetItemRectMin(), ImGui::GetItemRectMax()))
                it->text = closed;
        }

        grid_label(tr("Conteneur", "Container"), palette);
        {
            static constexpr std::array<ui::SegmentOption, 2> kContainer = {{{0, "MP4"}, {1, "MKV"}}};
            framed_choice(kContainer, s.mkv, palette);
        }

        // Fills column 1 alone, because a checkbox brings its own label; column 0 of the row stays
        // empty.
        auto check = [&](std::string_view text, bool& value) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(1);
            const std::string label(text);
            ImGui::Checkbox(label.c_str(), &value);
            if (ui::ProbeItem* it = ui::probe_add("check:" + label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()))
                it->selected = value;
        };
        check(tr("Decodage materiel", "Hardware decode"), s.hw_decode);
        check(tr("Autoriser l'agrandissement", "Allow upscaling"), s.allow_upscale);

        grid_label(tr("Destination", "Output"), palette);
        if (secondary_button(palette, tr("Parcourir...", "Browse..."))) {
            // The picker starts in the input's folder. A bare file name has no parent path, so the
            // current directory is used instead.
            const std::filesystem::path start =
                input_path.has_parent_path() ? input_path.parent_path() : std::filesystem::path(".");
            // The pick is returned by the call itself, so the rest of this frame waits for the
            // dialog. Any result other than Picked leaves the output folder as it was.
            const platform::FolderPick pick = platform::pick_folder("", start);
            if (pick.kind == platform::FolderPick::Kind::Picked) s.output_dir = pick.folder;
        }
        // Tested after the picker, so Reset appears in the same frame in which a folder was
        // chosen. Resetting makes the setting absent, which stands for the input's folder.
        if (s.output_dir) {
            ImGui::SameLine();
            if (secondary_button(palette, tr("Reinitialiser", "Reset"))) s.output_dir.reset();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

void video_compress_window(VideoJob& job, VideoWindowRequests& req,
                           const std::vector<std::filesystem::path>& reserved) {
    const ui::ThemePalette palette = ui::current_theme_palette();
    compress_header_row(job, req, palette);
    ui::add_space(8.0f);
    ui::separator(1.0f);
    ui::add_space(6.0f);
    const std::string_view close = tr("Fermer", "Close");
    // The error is tested before the missing media, since a job with an error and no media would
    // otherwise show the analysis spinner. The analysis state has no button row, so minimizing and
    // closing go through the header there.
    if (job.probe_error) {
        // A wrap position of 0 breaks the text at the right edge of the window, so a long error
        // message stays readable.
        ImGui::PushTextWrapPos(0.0f);
        ui::label(fmt::format(fmt::runtime(tr("Analyse impossible : {}", "Cannot analyze: {}")), *job.probe_error),
                  palette[ui::kSlotDanger], ui::Font::body(), "analysis_error");
        ImGui::PopTextWrapPos();
        space_separator_space(4.0f, 6.0f);
        compress_button_row({{close, false, &req.close}}, palette);
    } else if (!job.media) {
        ui::spinner(7.0f, palette[ui::kSlotText]);
        ImGui::SameLine();
        ui::label(tr("Analyse de la video...", "Analyzing video..."), palette[ui::kSlotText], ui::Font::body(),
                  "analysing");
    } else if (job.queued) {
        ui::spinner(7.0f, palette[ui::kSlotText]);
        ImGui::SameLine();
        ui::label(tr("En attente : un autre encodage est en cours...", "Waiting: another encode is in progress..."),
                  palette[ui::kSlotText], ui::Font::body(), "waiting");
        space_separator_space(4.0f, 6.0f);
        compress_button_row({{tr("Annuler", "Cancel"), false, &req.cancel}, {close, false, &req.close}}, palette);
    } else {
        settings_and_progress(job, req, palette, reserved);
    }
}

void open_video_output_folder(const std::filesystem::path& output_path) {
    const std::filesystem::path folder = output_path.parent_path();
    // A path without a folder part gives an empty parent, and then nothing is opened.
    if (folder.empty()) return;
    // The receiving end goes at once: later failures are dropped with it.
    auto [failures, dropped] = make_channel<platform::LaunchFailure>();
    (void)platform::open_with_default_app(folder, std::move(failures));  // a failure shows nothing
}

namespace {

// The first position of a new window: centred in the main window, moved down and right by
// one step per slot, in the first of eight slots whose corner is not (nearly) the corner
// of another compression window, so a second window never opens on top of the first.
ImVec2 new_window_corner(const std::vector<VideoJob>& jobs, const VideoJob& self, ImVec2 size) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // For a work area of 1920x1080 at the origin and a 620x620 window at scale 1, slot 0 is (650,
    // 230) and slot 1 is (682, 262).
    const ImVec2 centred(vp->WorkPos.x + (vp->WorkSize.x - size.x) * 0.5f,
                         vp->WorkPos.y + (vp->WorkSize.y - size.y) * 0.5f);
    const float step = ui::px(32.0f);
    constexpr int kSlots = 8;
    for (int k = 0; k < kSlots; ++k) {
        const ImVec2 at(centred.x + step * static_cast<float>(k), centred.y + step * static_cast<float>(k));
        const bool taken = std::any_of(jobs.begin(), jobs.end(), [&](const VideoJob& other) {
            // A slot counts as taken when another window's corner lies within half a step, 16
            // points, on both axes. Jobs shown in the list and jobs not drawn yet do not block a
            // slot.
            return &other != &self && !other.in_list && other.window_pos &&
                   std::abs((*other.window_pos)[0] - at.x) < step * 0.5f &&
                   std::abs((*other.window_pos)[1] - at.y) < step * 0.5f;
        });
        if (!taken) return at;
    }
    // With all eight slots taken, the window opens centred and may cover another one.
    return centred;
}

}  // namespace

// Works in two phases. While the windows are drawn, the job vector must not change, because `job`
// refers into it and the loop runs by index. Button requests are therefore collected as ids and
// carried out after the loop.
void video_compress_windows_step(App& app) {
    std::vector<std::uint64_t> starts, cancels, closes;
    for (std::size_t i = 0; i < app.video_jobs.size(); ++i) {
        VideoJob& job = app.video_jobs[i];
        if (job.in_list) continue;
        VideoWindowRequests req;
        const ImVec2 size = ui::px(ImVec2(620.0f, 620.0f));
        // The corner is computed only until the job has been drawn once. FirstUseEver lets a
        // position that ImGui already holds for this window win, and leaves the user free to move
        // it.
        if (!job.window_pos)
            ImGui::SetNextWindowPos(new_window_corner(app.video_jobs, job, size), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSizeConstraints(ui::px(ImVec2(480.0f, 380.0f)), ImVec2(FLT_MAX, FLT_MAX));
        // Begin returns false when the contents need no drawing, and then the body is skipped. End
        // must be called in both cases.
        if (ImGui::Begin(video_window_identity(job).c_str(), nullptr,
                         ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse)) {
            ui::ProbeScope scope(fmt::format("video_compress:{}", job.id));
            video_compress_window(job, req, reserved_video_outputs(app.video_jobs, i));
        }
        // Must be read between Begin and End. Storing it here follows windows the user moves, and
        // also lets a job drawn later in this same loop avoid a window that has just opened.
        const ImVec2 corner = ImGui::GetWindowPos();
        job.window_pos = std::array<float, 2>{corner.x, corner.y};
        ImGui::End();
        // Can run inside the loop because it uses just the output path and leaves the job list
        // alone.
        if (req.open_folder) open_video_output_folder(job.output_path);
        if (req.start) starts.push_back(job.id);
        if (req.cancel) cancels.push_back(job.id);
        if (req.close) closes.push_back(job.id);
    }
    // Ids are looked up again because a removal shifts the indices: with jobs 3, 4 and 5, removing
    // job 3 moves job 5 from index 2 to index 1. An id that is no longer found is skipped.
    for (std::uint64_t id : starts)
        if (auto i = video_job_index(app.video_jobs, id))
            start_or_queue_video_job(app.video_jobs, *i, app.video_settings);
    for (std::uint64_t id : cancels)
        if (auto i = video_job_index(app.video_jobs, id)) cancel_or_remove_video_job(app.video_jobs, *i);
    // Closes come last, so a start or cancel recorded in the same frame is handled while its job
    // still exists.
    for (std::uint64_t id : closes)
        if (auto i = video_job_index(app.video_jobs, id)) remove_video_job(app.video_jobs, *i);
}

}  // namespace tf
