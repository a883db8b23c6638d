#pragma once
// The video job record: one compression job with its settings, the message
// type of its channels, and the rule by which a new job takes the place of an older one.
// The record lives on the GUI thread in the App's `video_jobs`; the analysis, detection
// and encode threads hold only sending ends of its channels.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "util/channel.h"

namespace tf {

enum class AudioModeKind : std::uint8_t { Copy = 0, Aac = 1, None = 2 };
struct AudioMode {
    AudioModeKind kind = AudioModeKind::Copy;
    std::uint32_t aac_kbps = 160;  // meaningful only for Aac; 32 to 512
    bool operator==(const AudioMode&) const = default;
};

enum class SpeedPreset : std::uint8_t { Fast = 0, Balanced = 1, Slow = 2, Max = 3 };
enum class VideoEncoderChoice : std::uint8_t {
    Automatic = 0,
    AmdAmf = 1,
    NvidiaNvenc = 2,
    IntelQsv = 3,
    MediaFoundation = 4,
    Software = 5,
};
enum class ResolutionPreset : std::uint8_t {
    Original = 0,
    W3840 = 1,
    W2560 = 2,
    W1920 = 3,
    W1280 = 4,
    W854 = 5,
    W640 = 6,
    Custom = 7,
};

struct VideoSettings {
    std::optional<std::size_t> audio_track;          // absent: keep every audio track
    std::optional<std::filesystem::path> output_dir;  // absent: the input's folder
    AudioMode audio;
    std::uint32_t custom_width = 1920;  // 160 to 7680
    std::uint32_t quality = 60;         // 0 to 100
    bool hevc = false;
    bool allow_upscale = false;
    bool mkv = false;
    bool hw_decode = true;
    SpeedPreset speed = SpeedPreset::Balanced;
    VideoEncoderChoice encoder = VideoEncoderChoice::Automatic;
    ResolutionPreset resolution = ResolutionPreset::Original;
    bool operator==(const VideoSettings&) const = default;
};

// The analysis of one input: only stored here and passed on.
struct VideoStreamInfo {
    std::string codec;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double fps = 0;
    bool operator==(const VideoStreamInfo&) const = default;
};
struct AudioTrackInfo {
    std::string codec;
    std::string language;
    std::uint32_t channels = 0;
    bool operator==(const AudioTrackInfo&) const = default;
};
struct MediaInfo {
    std::string format;
    double duration_seconds = 0;
    std::uint64_t size = 0;
    std::optional<VideoStreamInfo> video;
    std::vector<AudioTrackInfo> audio_tracks;
    bool operator==(const MediaInfo&) const = default;
};

// The end of an encode.
enum class EncodeOutcomeKind : std::uint8_t { Done = 0, DoneInvalid = 1, Cancelled = 2, Failed = 3, LaunchError = 4 };
struct EncodeFinished {
    EncodeOutcomeKind kind = EncodeOutcomeKind::Done;
    double elapsed_seconds = 0;
    std::optional<int> exit_code;
    bool partial_output_removed = false;
    std::string launch_error;
};

namespace video_event {
struct Encoders {
    std::vector<std::string> names;
    bool hw_decode = false;
};
struct Media {
    MediaInfo info;
};
struct AnalysisError {
    std::string text;
};
struct Progress {
    std::string bitrate;
    double speed = 0;
    double fps = 0;
    float percent = 0;
};
struct Log {
    std::string line;
};
struct Finished {
    EncodeFinished end;
};
}  // namespace video_event

// In variant order.
using VideoJobEvent = std::variant<video_event::Encoders, video_event::Media, video_event::AnalysisError,
                                   video_event::Progress, video_event::Log, video_event::Finished>;

// The running encode: its channel, the shared handle of its ffmpeg process (the pid, 0
// once reaped) and its cancel flag (built by the encode launcher).
struct VideoEncode {
    Receiver<VideoJobEvent> events;
    std::shared_ptr<std::atomic<int>> process;
    std::shared_ptr<std::atomic<bool>> cancel;
};

inline constexpr std::size_t kVideoLogLines = 500;

struct VideoJob {
    VideoSettings settings;
    std::optional<Receiver<VideoJobEvent>> prep_events;
    std::optional<VideoEncode> encode;
    std::filesystem::path input;
    std::filesystem::path ffmpeg;
    std::filesystem::path ffprobe;
    std::vector<std::string> hw_encoders;
    std::filesystem::path output;
    std::string bitrate;
    std::deque<std::string> log;  // at most 500 lines
    std::optional<MediaInfo> media;
    std::optional<std::string> analysis_error;
    std::optional<std::pair<bool, std::string>> outcome;
    std::uint64_t id = 0;
    double speed = 0;
    double fps = 0;
    float percent = 0;
    bool hw_decode_available = false;
    bool queued = false;

    // The state, tested in its order.
    enum class State { Queued, Running, Ended, AnalysisFailed, Preparing };
    State state() const {
        if (queued) return State::Queued;
        if (encode) return State::Running;
        if (outcome) return State::Ended;
        if (analysis_error) return State::AnalysisFailed;
        return State::Preparing;
    }
    // In preparation for the reuse rule: not queued, no encode, no outcome (an analysis
    // error counts as in preparation).
    bool in_preparation() const { return !queued && !encode && !outcome; }
};

// Appends one ffmpeg line; the oldest goes when a 501st would be kept.
inline void video_job_push_log(VideoJob& job, std::string line) {
    job.log.push_back(std::move(line));
    while (job.log.size() > kVideoLogLines) job.log.pop_front();
}

// The reuse rule: the new job replaces the first job in preparation (its receiving ends
// closed by the drop), else goes at the end. Returns its index.
inline std::size_t place_new_video_job(std::vector<VideoJob>& jobs, VideoJob job) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].in_preparation()) {
            jobs[i] = std::move(job);
            return i;
        }
    }
    jobs.push_back(std::move(job));
    return jobs.size() - 1;
}

}  // namespace tf
