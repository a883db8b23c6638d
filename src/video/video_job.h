#pragma once
// The records of video compression: the settings of a job, the probe and detection
// results, the events that the analysis and encode threads send, how an encode ended,
// and the job record itself. A job lives on the GUI thread in the App's `video_jobs`;
// the worker threads hold only sending ends of its channels.
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/process.h"
#include "util/channel.h"
#include "zembops/cancel_flag.h"

namespace tf {

enum class VideoEncoderChoice : std::uint8_t {
    Automatic = 0,
    Amf = 1,
    Nvenc = 2,
    Qsv = 3,
    MediaFoundation = 4,
    Software = 5,
};
enum class SpeedPreset : std::uint8_t { Fast = 0, Balanced = 1, Slow = 2, Max = 3 };
enum class ResolutionPreset : std::uint8_t {
    Unscaled = 0,
    P2160 = 1,
    P1440 = 2,
    P1080 = 3,
    P720 = 4,
    P480 = 5,
    P360 = 6,
    Custom = 7,
};

enum class AudioModeKind : std::uint32_t { Copy = 0, Aac = 1, NoAudio = 2 };
inline constexpr std::uint32_t kDefaultAacKbps = 192;
struct AudioMode {
    AudioModeKind kind = AudioModeKind::Copy;
    std::uint32_t kbps = kDefaultAacKbps;  // meaningful only for Aac; used clamped to 32..512
    bool operator==(const AudioMode&) const = default;
};

struct VideoSettings {
    VideoEncoderChoice encoder = VideoEncoderChoice::Automatic;
    bool hevc = false;
    std::uint32_t quality = 60;  // 0 to 100
    SpeedPreset speed_preset = SpeedPreset::Balanced;
    ResolutionPreset resolution = ResolutionPreset::Unscaled;
    std::uint32_t custom_width = 1920;  // used clamped to 160..7680
    bool allow_upscale = false;
    std::optional<std::size_t> audio_track;  // absent: every audio track
    AudioMode audio_mode;
    bool mkv = false;
    bool hw_decode = true;
    std::optional<std::filesystem::path> output_dir;  // absent: the input's folder
    bool operator==(const VideoSettings&) const = default;
};

struct AudioTrack {
    std::string codec;
    std::string language;
    std::uint32_t channels = 0;
    bool operator==(const AudioTrack&) const = default;
};

// What ffprobe reports of one input. Delivered only with a video stream of non-zero width.
struct MediaInfo {
    std::filesystem::path path;
    std::string format_name;
    double duration = 0;         // seconds
    std::uint64_t size = 0;      // bytes, from the file system
    std::uint64_t bit_rate = 0;  // bits per second: the video stream's, else the container's
    std::string video_codec;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string pix_fmt;
    double frame_rate = 0;
    // The input's stream number of the video stream described here (cover pictures are
    // never it); absent when the report gave none.
    std::optional<std::uint32_t> video_stream_index;
    std::string audio_codec;  // the first audio track's codec
    std::vector<AudioTrack> audio_tracks;
    bool operator==(const MediaInfo&) const = default;
};

struct EncoderDetection {
    std::vector<std::string> usable_encoders;  // hardware encoders whose test encode succeeded
    bool hwaccel_auto = false;
    bool operator==(const EncoderDetection&) const = default;
};

namespace video_outcome {
struct Done {
    double elapsed = 0;
    std::filesystem::path output;  // the file written (the job's output name unless it was taken meanwhile)
};
struct DoneInvalid {
    double elapsed = 0;
};
struct Failed {
    std::optional<std::int32_t> code;
    double elapsed = 0;
    bool partial_removed = false;
};
struct Error {
    std::string text;
};
struct Canceled {};
}  // namespace video_outcome
using VideoOutcome = std::variant<video_outcome::Done, video_outcome::DoneInvalid, video_outcome::Failed,
                                  video_outcome::Error, video_outcome::Canceled>;

namespace video_event {
struct EncodersDetected {
    EncoderDetection detection;
};
struct Probed {
    MediaInfo media;
};
struct ProbeFailed {
    std::string text;
};
struct Progress {
    double speed = 0;
    double fps = 0;
    float percent = 0;  // at most 100
    std::string bitrate;
};
struct Log {
    std::string line;
};
struct Finished {
    VideoOutcome outcome;
};
}  // namespace video_event
using VideoJobEvent = std::variant<video_event::EncodersDetected, video_event::Probed, video_event::ProbeFailed,
                                   video_event::Progress, video_event::Log, video_event::Finished>;

// The handles of a running encode: its channel, the ffmpeg child (shared with the run
// thread, which waits for it), the stop flag, and the hidden file ffmpeg writes.
struct RunningEncode {
    Receiver<VideoJobEvent> events;
    std::shared_ptr<platform::ChildProcess> child;
    zembops::CancelFlag cancel;
    std::filesystem::path temp_path;
};

struct VideoJobResult {
    bool ok = false;
    std::string message;
};

inline constexpr std::size_t kVideoLogLines = 500;

struct VideoJob {
    VideoSettings settings;
    std::optional<Receiver<VideoJobEvent>> analysis_rx;
    std::optional<RunningEncode> running;
    std::filesystem::path input_path;
    std::filesystem::path ffmpeg_path;
    std::filesystem::path ffprobe_path;
    std::vector<std::string> usable_encoders;
    std::filesystem::path output_path;  // the input path until first computed
    std::string bitrate_text;
    std::deque<std::string> log_lines;  // at most 500, oldest first
    std::optional<MediaInfo> media;
    std::optional<std::string> probe_error;
    std::optional<VideoJobResult> result;
    std::uint64_t id = 0;
    double speed = 0;
    double fps = 0;
    float percent = 0;
    bool hwaccel_auto = false;
    bool in_list = false;  // shown as a row of the job list instead of in its own window
    bool queued = false;   // waits for its turn to run
    // Top-left corner of its window when last drawn, in screen points: new windows are
    // placed away from it.
    std::optional<std::array<float, 2>> window_pos;

    // The state, tested in this order.
    enum class State { Queued, Running, Finished, AnalysisFailed, Preparing };
    State state() const {
        if (queued) return State::Queued;
        if (running) return State::Running;
        if (result) return State::Finished;
        if (probe_error) return State::AnalysisFailed;
        return State::Preparing;
    }
    // Still being set up: not queued, not running, no result.
    bool being_set_up() const { return !queued && !running && !result; }
};

}  // namespace tf
