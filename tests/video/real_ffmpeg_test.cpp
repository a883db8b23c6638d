// The whole road with the installed ffmpeg and ffprobe on clips made with lavfi: probe,
// detection, compression and the ffprobe check of the result.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "util/format.h"
#include "util/lang.h"
#include "video/encoders.h"
#include "video/media_probe.h"
#include "video/tools.h"
#include "video/video_queue.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RealFfmpeg : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        ffmpeg_ = locate_tool_exe("ffmpeg").value_or("");
        ffprobe_ = locate_tool_exe("ffprobe").value_or("");
        ASSERT_FALSE(ffmpeg_.empty()) << "ffmpeg is an install step (scripts/setup.sh)";
        ASSERT_FALSE(ffprobe_.empty());
        // A 2-s 320x240 clip with English AAC sound, and the same with a 64x64 cover picture.
        make({"-f", "lavfi", "-i", "testsrc=s=320x240:d=2", "-f", "lavfi", "-i", "sine=d=2", "-c:v", "libx264",
              "-preset", "ultrafast", "-c:a", "aac", "-metadata:s:a:0", "language=eng", "-shortest",
              (*dir_ / "clip.mp4").string()});
        make({"-f", "lavfi", "-i", "color=c=red:s=64x64:d=1", "-frames:v", "1", (*dir_ / "cover.png").string()});
        make({"-i", (*dir_ / "clip.mp4").string(), "-i", (*dir_ / "cover.png").string(), "-map", "1", "-map", "0", "-c",
              "copy", "-disposition:v:0", "attached_pic", (*dir_ / "covered.mp4").string()});
    }
    static void TearDownTestSuite() { delete dir_; }
    static void make(std::vector<std::string> args) {
        args.insert(args.begin(), {ffmpeg_.string(), "-hide_banner", "-loglevel", "error", "-y", "-nostdin"});
        auto r = platform::run_process(args, 1 << 20, 120s);
        ASSERT_TRUE(r) << r.error().text;
        ASSERT_EQ(r->exit_code, 0) << r->err;
    }

    MediaInfo probe(const fs::path& input) {
        auto [tx, rx] = make_channel<VideoJobEvent>();
        probe_media_info(tx, ffprobe_, input);
        VideoJobEvent ev;
        EXPECT_EQ(rx.try_recv(ev), RecvStatus::Value);
        auto* p = std::get_if<video_event::Probed>(&ev);
        if (!p) {
            ADD_FAILURE() << std::get<video_event::ProbeFailed>(ev).text;
            return {};
        }
        return p->media;
    }

    // Compresses through the queue; the job's result.
    VideoJob compress(const MediaInfo& media, VideoSettings settings) {
        std::vector<VideoJob> jobs(1);
        jobs[0].id = 1;
        jobs[0].input_path = media.path;
        jobs[0].ffmpeg_path = ffmpeg_;
        jobs[0].ffprobe_path = ffprobe_;
        jobs[0].media = media;
        jobs[0].settings = settings;
        std::optional<VideoSettings> remembered;
        start_or_queue_video_job(jobs, 0, remembered);
        const auto limit = std::chrono::steady_clock::now() + 120s;
        while (!jobs[0].result && std::chrono::steady_clock::now() < limit) {
            drain_video_job_events(jobs, [](double s) { return format_duration(s); });
            std::this_thread::sleep_for(10ms);
        }
        return std::move(jobs[0]);
    }

    static test::TempDir* dir_;
    static fs::path ffmpeg_, ffprobe_;
};
test::TempDir* RealFfmpeg::dir_ = nullptr;
fs::path RealFfmpeg::ffmpeg_, RealFfmpeg::ffprobe_;

TEST_F(RealFfmpeg, AClipIsProbedCompressedAndChecked) {
    ui_language_flag = 1;
    const MediaInfo m = probe(*dir_ / "clip.mp4");
    EXPECT_EQ(m.width, 320u);
    EXPECT_EQ(m.height, 240u);
    EXPECT_EQ(m.video_codec, "h264");
    EXPECT_EQ(m.pix_fmt, "yuv444p");  // libx264 keeps the test pattern's 4:4:4
    EXPECT_NEAR(m.duration, 2.0, 0.1);
    EXPECT_NEAR(m.frame_rate, 25.0, 0.01);
    EXPECT_GT(m.bit_rate, 0u);
    EXPECT_EQ(m.size, fs::file_size(m.path));
    ASSERT_EQ(m.audio_tracks.size(), 1u);
    EXPECT_EQ(m.audio_tracks[0], (AudioTrack{"aac", "eng", 1}));

    VideoSettings s;
    s.encoder = VideoEncoderChoice::Software;
    s.speed_preset = SpeedPreset::Fast;
    s.resolution = ResolutionPreset::Custom;
    s.custom_width = 160;
    fs::create_directories(*dir_ / "out");
    s.output_dir = *dir_ / "out";
    const VideoJob done = compress(m, s);
    ASSERT_TRUE(done.result);
    EXPECT_TRUE(done.result->ok) << done.result->message;
    EXPECT_EQ(done.output_path, *dir_ / "out/clip_h264_120p.mp4");
    EXPECT_FLOAT_EQ(done.percent, 100.0f);
    EXPECT_FALSE(done.log_lines.empty());
    const MediaInfo out = probe(done.output_path);
    EXPECT_EQ(out.width, 160u);
    EXPECT_EQ(out.height, 120u);
    EXPECT_EQ(out.pix_fmt, "yuv420p");
    ASSERT_EQ(out.audio_tracks.size(), 1u);
    EXPECT_EQ(out.audio_tracks[0].codec, "aac");
    // Only the output is in the folder: no hidden file, no reservation left.
    EXPECT_EQ(std::distance(fs::directory_iterator(*dir_ / "out"), fs::directory_iterator()), 1);
}

TEST_F(RealFfmpeg, ACoverPictureIsNeverTheVideo) {
    const MediaInfo m = probe(*dir_ / "covered.mp4");
    EXPECT_EQ(m.width, 320u);
    EXPECT_EQ(m.height, 240u);
    EXPECT_EQ(m.video_codec, "h264");
    // The container stores the cover after the video and the sound: the last video stream.
    EXPECT_EQ(m.video_stream_index, 0u);
    VideoSettings s;
    s.encoder = VideoEncoderChoice::Software;
    s.speed_preset = SpeedPreset::Fast;
    s.mkv = true;
    const VideoJob done = compress(m, s);
    ASSERT_TRUE(done.result);
    EXPECT_TRUE(done.result->ok) << done.result->message;
    EXPECT_EQ(done.output_path, *dir_ / "covered_h264_240p.mkv");
    const MediaInfo out = probe(done.output_path);
    EXPECT_EQ(out.width, 320u);
    EXPECT_EQ(out.height, 240u);
}

TEST_F(RealFfmpeg, DetectionOfThisMachineAndABrokenInput) {
    // No hardware here is assumed; the detection ends with its one event either way.
    auto [tx, rx] = make_channel<VideoJobEvent>();
    detect_encoders(tx, ffmpeg_);
    VideoJobEvent ev;
    ASSERT_EQ(rx.try_recv(ev), RecvStatus::Value);
    ASSERT_TRUE(std::holds_alternative<video_event::EncodersDetected>(ev));

    const fs::path bad = *dir_ / "bad.mp4";
    {
        std::FILE* f = std::fopen(bad.c_str(), "w");
        std::fputs("not a video", f);
        std::fclose(f);
    }
    auto [tx2, rx2] = make_channel<VideoJobEvent>();
    ui_language_flag = 1;
    probe_media_info(tx2, ffprobe_, bad);
    ASSERT_EQ(rx2.try_recv(ev), RecvStatus::Value);
    auto* failed = std::get_if<video_event::ProbeFailed>(&ev);
    ASSERT_TRUE(failed);
    // ffprobe prints "{}" for what it cannot read: no video stream, so the path.
    EXPECT_EQ(failed->text, bad.string());
}

}  // namespace
}  // namespace tf
