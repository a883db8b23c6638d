#pragma once
// One encode from the launched ffmpeg to its outcome: its log from standard error, its
// progress from standard output, the wait for its end, the check of the output by
// ffprobe, and the output file put in place or removed.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/child_output.h"
#include "platform/process.h"
#include "util/channel.h"
#include "util/clock.h"
#include "video/tools.h"
#include "video/video_job.h"
#include "zembops/cancel_flag.h"

namespace tf {

// ffmpeg's "-progress" lines turned into throttled Progress events: one per change of
// at least 0.25 points, every one from 99.9 on, and 100 at "progress=end".
class ProgressParser {
public:
    explicit ProgressParser(double duration) : duration_(duration) {}
    std::optional<video_event::Progress> feed(std::string_view line);

private:
    video_event::Progress current() const;
    double duration_ = 0;
    double fps_ = 0;
    double speed_ = 0;
    std::string bitrate_;
    float last_sent_ = -1.0f;
};

// Worker body: reads the progress pipe to its end and sends its Progress events.
void read_ffmpeg_progress(Sender<VideoJobEvent> events, platform::InputPipe out, double duration);

// True when ffprobe reads a duration greater than 0 from `file`.
bool output_is_valid(const std::filesystem::path& ffprobe, const std::filesystem::path& file,
                     std::chrono::milliseconds timeout = kProbeTimeout);

// What the run thread owns.
struct EncodeRun {
    Sender<VideoJobEvent> events;
    std::filesystem::path ffprobe_path;
    // The final name, held in the queue's memory while the encode runs, and the hidden
    // file beside it that ffmpeg writes; the latter takes the former only when valid and
    // still the file made for the encode, and never over a file: when the name was taken
    // meanwhile, the next free name of the input and settings below.
    std::filesystem::path output_path;
    platform::ChildOutputFile temp;
    MediaInfo media;
    VideoSettings settings;
    Instant start;
    zembops::CancelFlag cancel;
    std::shared_ptr<platform::ChildProcess> child;
    platform::InputPipe out;
    double duration = 0;
    platform::InputPipe err;
    std::chrono::milliseconds probe_timeout = kProbeTimeout;
};

// Worker body: sends Log events, the progress reader's Progress events, then exactly one
// Finished (Done names the file written). Whatever the outcome but Done, the hidden file
// is not left behind.
void run_video_job(EncodeRun run);

}  // namespace tf
