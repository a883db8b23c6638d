#pragma once
// The compression window of one video job: its analysis, the settings grid, the output
// name and size estimate, the progress, result and ffmpeg log, and the buttons. The body
// changes only the job's settings, its output name and `in_list`; its buttons record
// requests that the UI step carries out after every window is drawn.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/palette.h"
#include "video/video_job.h"

namespace tf {

struct App;

// The requests of one window in one frame.
struct VideoWindowRequests {
    bool close = false;
    bool start = false;
    bool cancel = false;
    bool open_folder = false;
};

// The newest 200 lines, newest first.
std::vector<std::string_view> video_log_lines_shown(const std::deque<std::string>& lines);
// "{language} {codec} {channels}ch", or "{codec} {channels}ch" without a language.
std::string audio_track_badge_text(const AudioTrack& track);
// The closed text of the audio track choice: "All", "#{n} - {language}" or "#{n}".
std::string audio_track_choice_text(std::optional<std::size_t> track, const std::vector<AudioTrack>& tracks);
// The window's identity: "{file name}##video_compress_{id}".
std::string video_window_identity(const VideoJob& job);

// The two-column grid of the settings; every change is stored in `settings` at once.
void video_settings_grid(VideoSettings& settings, std::uint64_t job_id, const std::filesystem::path& input_path,
                         const MediaInfo& media, const ui::ThemePalette& palette);
// The body of the window of `job`; `reserved` are the output names other running jobs hold.
void video_compress_window(VideoJob& job, VideoWindowRequests& requests,
                           const std::vector<std::filesystem::path>& reserved = {});
// Opens the folder of the output with the system's file browser; failures are ignored.
void open_video_output_folder(const std::filesystem::path& output_path);

// The UI step's part: one window per job not in the list, then the start, cancel and
// close requests, each job looked up again by its id.
void video_compress_windows_step(App& app);

}  // namespace tf
