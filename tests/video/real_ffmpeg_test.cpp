// The whole road with the installed ffmpeg and ffprobe on clips made with lavfi: probe,
// detection, compression and the ffprobe check of the result.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/video_tools_run.h"
#include "util/lang.h"
#include "video/encoders.h"
#include "video/tools.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

class RealFfmpeg : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        ffmpeg_ = locate_tool_exe("ffmpeg").value_or("");
        ffprobe_ = locate_tool_exe("ffprobe").value_or("");
        ASSERT_FALSE(ffmpeg_.empty()) << "ffmpeg is an install step (scripts/setup.sh)";
        ASSERT_FALSE(ffprobe_.empty());
        // A 2-s 320x240 clip with English AAC sound, and the same with a 64x64 cover picture.
        make(test::test_clip_arguments(*dir_ / "clip.mp4"));
        make({"-f", "lavfi", "-i", "color=c=red:s=64x64:d=1", "-frames:v", "1", (*dir_ / "cover.png").string()});
        make({"-i", (*dir_ / "clip.mp4").string(), "-i", (*dir_ / "cover.png").string(), "-map", "1", "-map", "0", "-c",
              "copy", "-disposition:v:0", "attached_pic", (*dir_ / "covered.mp4").string()});
    }
    static void TearDownTestSuite() { delete dir_; }
    static void make(std::vector<std::string> args) { test::run_ffmpeg_to_make(ffmpeg_, std::move(args)); }
    MediaInfo probe(const fs::path& input) { return test::probe_with(ffprobe_, input); }
    VideoJob compress(const MediaInfo& media, VideoSettings settings) {
        return test::compress_with(ffmpeg_, ffprobe_, media, std::move(settings));
    }

    static test::TempDir* dir_;
    static fs::path ffmpeg_, ffprobe_;
};
test::TempDir* RealFfmpeg::dir_ = nullptr;
fs::path RealFfmpeg::ffmpeg_, RealFfmpeg::ffprobe_;

TEST_F(RealFfmpeg, AClipIsProbedCompressedAndChecked) {
    ui_language_flag = 1;
    const MediaInfo m = probe(*dir_ / "clip.mp4");
    test::expect_test_clip(m);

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
