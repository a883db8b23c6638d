#pragma once
// Running a real ffmpeg and ffprobe the way the video compression does: clips made by
// ffmpeg, the media probe of a file, and one job compressed through the queue.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "util/channel.h"
#include "util/format.h"
#include "util/path_utf8.h"
#include "video/media_probe.h"
#include "video/video_queue.h"

namespace tf::test {

// Runs ffmpeg with `args` behind its quiet options; a failure is a fatal test failure.
inline void run_ffmpeg_to_make(const std::filesystem::path& ffmpeg, std::vector<std::string> args) {
    using namespace std::chrono_literals;
    args.insert(args.begin(), {path_utf8(ffmpeg), "-hide_banner", "-loglevel", "error", "-y", "-nostdin"});
    auto r = platform::run_process(args, 1 << 20, 120s);
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ(r->exit_code, 0) << r->err;
}

// The arguments that make the test clip `output` with ffmpeg: 2 s of 320x240 test pattern
// in H.264 with English AAC sound.
inline std::vector<std::string> test_clip_arguments(const std::filesystem::path& output) {
    std::vector<std::string> args;
    args.assign({"-f", "lavfi", "-i", "testsrc=s=320x240:d=2", "-f", "lavfi", "-i", "sine=d=2", "-c:v", "libx264",
                 "-preset", "ultrafast", "-c:a", "aac", "-metadata:s:a:0", "language=eng", "-shortest",
                 path_utf8(output)});
    return args;
}

// What the probe reads of a clip made with test_clip_arguments.
inline void expect_test_clip(const MediaInfo& m) {
    EXPECT_EQ(m.width, 320u);
    EXPECT_EQ(m.height, 240u);
    EXPECT_EQ(m.video_codec, "h264");
    EXPECT_EQ(m.pix_fmt, "yuv444p");  // libx264 keeps the test pattern's 4:4:4
    EXPECT_NEAR(m.duration, 2.0, 0.1);
    EXPECT_NEAR(m.frame_rate, 25.0, 0.01);
    EXPECT_GT(m.bit_rate, 0u);
    EXPECT_EQ(m.size, std::filesystem::file_size(m.path));
    ASSERT_EQ(m.audio_tracks.size(), 1u);
    EXPECT_EQ(m.audio_tracks[0], (AudioTrack{"aac", "eng", 1}));
}

// The media probe's result for `input`; a failed probe is a test failure and gives an
// empty record.
inline MediaInfo probe_with(const std::filesystem::path& ffprobe, const std::filesystem::path& input) {
    auto [tx, rx] = make_channel<VideoJobEvent>();
    probe_media_info(tx, ffprobe, input);
    VideoJobEvent ev;
    EXPECT_EQ(rx.try_recv(ev), RecvStatus::Value);
    auto* p = std::get_if<video_event::Probed>(&ev);
    if (!p) {
        auto* failed = std::get_if<video_event::ProbeFailed>(&ev);
        ADD_FAILURE() << (failed ? failed->text : std::string("no probe event"));
        return {};
    }
    return p->media;
}

// Compresses `media` with `settings` through the queue; the job as it ended (its result
// is absent when it did not end within two minutes).
inline VideoJob compress_with(const std::filesystem::path& ffmpeg, const std::filesystem::path& ffprobe,
                              const MediaInfo& media, VideoSettings settings) {
    using namespace std::chrono_literals;
    std::vector<VideoJob> jobs(1);
    jobs[0].id = 1;
    jobs[0].input_path = media.path;
    jobs[0].ffmpeg_path = ffmpeg;
    jobs[0].ffprobe_path = ffprobe;
    jobs[0].media = media;
    jobs[0].settings = std::move(settings);
    std::optional<VideoSettings> remembered;
    start_or_queue_video_job(jobs, 0, remembered);
    const auto limit = std::chrono::steady_clock::now() + 120s;
    while (!jobs[0].result && std::chrono::steady_clock::now() < limit) {
        drain_video_job_events(jobs, [](double s) { return format_duration(s); });
        std::this_thread::sleep_for(10ms);
    }
    return std::move(jobs[0]);
}

}  // namespace tf::test
