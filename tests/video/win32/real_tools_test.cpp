// The video compression with a real ffmpeg.exe and ffprobe.exe (the build's tools/ folder
// beside the test program): clips made by that ffmpeg in a folder whose name goes beyond
// ASCII, their probe, the encoder detection and encodes through the job's command line
// whose outputs the probe reads back.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/video_tools_run.h"
#include "util/lang.h"
#include "util/path_utf8.h"
#include "video/encoders.h"
#include "video/tools.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A bound for "does not hang" of the detection's runs, never a measure: the test encodes
// start Windows programs on a loaded machine.
constexpr auto kRunLimit = 120s;

class RealTools : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto program = platform::executable_folder();
        ASSERT_TRUE(program);
        const fs::path tools = path_from_utf8(*program) / TF_TOOLS_FOLDER;
        // Found by the tools' own search, in the folder given as the program's.
        ffmpeg_ = locate_tool_in("ffmpeg", tools, std::string()).value_or(fs::path());
        ffprobe_ = locate_tool_in("ffprobe", tools, std::string()).value_or(fs::path());
        ASSERT_EQ(ffmpeg_, tools / "ffmpeg.exe") << "the Windows build copies the tools into " << path_utf8(tools);
        ASSERT_EQ(ffprobe_, tools / "ffprobe.exe");
        dir_ = new test::TempDir();
        fs::create_directories(*dir_ / "clips é");
        test::run_ffmpeg_to_make(ffmpeg_, test::test_clip_arguments(clip()));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path clip() { return *dir_ / "clips é" / path_from_utf8("clip ü.mp4"); }

    static test::TempDir* dir_;
    static fs::path ffmpeg_, ffprobe_;
};
test::TempDir* RealTools::dir_ = nullptr;
fs::path RealTools::ffmpeg_, RealTools::ffprobe_;

TEST_F(RealTools, AClipOfTheToolsIsProbedAndANonVideoFails) {
    const MediaInfo m = test::probe_with(ffprobe_, clip());
    EXPECT_EQ(m.path, clip());
    EXPECT_EQ(m.format_name, "mov,mp4,m4a,3gp,3g2,mj2");
    test::expect_test_clip(m);
    EXPECT_EQ(m.video_stream_index, 0u);
    EXPECT_EQ(m.audio_codec, "aac");

    // ffprobe reads nothing from a file that is not a video: the failure names the path.
    const fs::path bad = *dir_ / "clips é" / "not a video.mp4";
    test::write_file(bad, "not a video");
    auto [tx, rx] = make_channel<VideoJobEvent>();
    ui_language_flag = 1;
    probe_media_info(tx, ffprobe_, bad);
    VideoJobEvent ev;
    ASSERT_EQ(rx.try_recv(ev), RecvStatus::Value);
    auto* failed = std::get_if<video_event::ProbeFailed>(&ev);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text, path_display(bad));
}

TEST_F(RealTools, DetectionFindsNoHardwareEncoderAndTheSoftwareOneEncodes) {
    auto [tx, rx] = make_channel<VideoJobEvent>();
    detect_encoders(tx, ffmpeg_, kRunLimit);
    VideoJobEvent ev;
    ASSERT_EQ(rx.try_recv(ev), RecvStatus::Value);
    auto* detected = std::get_if<video_event::EncodersDetected>(&ev);
    ASSERT_TRUE(detected);
    // These tools are built without any hardware encoder or acceleration.
    EXPECT_EQ(detected->detection, EncoderDetection{});
    const std::vector<std::string>& usable = detected->detection.usable_encoders;
    EXPECT_EQ(choose_video_encoder(false, VideoEncoderChoice::Automatic, usable), "libx264");
    EXPECT_EQ(choose_video_encoder(false, VideoEncoderChoice::Software, usable), "libx264");
    // The software choice passes the detection's test encode; a hardware one it lacks fails it.
    EXPECT_EQ(probe_encoder(ffmpeg_, "libx264", kRunLimit), "libx264");
    EXPECT_EQ(probe_encoder(ffmpeg_, "h264_nvenc", kRunLimit), std::nullopt);
}

// One encode per container through the queue, read back by the probe.
TEST_F(RealTools, EncodesThroughTheJobsCommandLineAreReadBack) {
    struct Case {
        const char* what;
        bool mkv;
        AudioModeKind audio;
        const char* output;
        const char* format;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {"MP4 scaled to 160 wide, AAC again", false, AudioModeKind::Aac, "clip ü_h264_120p.mp4",
         "mov,mp4,m4a,3gp,3g2,mj2", 160, 120},
        {"Matroska unscaled, sound copied", true, AudioModeKind::Copy, "clip ü_h264_240p.mkv", "matroska,webm", 320,
         240},
    };
    const MediaInfo m = test::probe_with(ffprobe_, clip());
    ASSERT_EQ(m.width, 320u);
    fs::create_directories(*dir_ / "out");
    ui_language_flag = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoSettings s;
        s.encoder = VideoEncoderChoice::Software;
        s.speed_preset = SpeedPreset::Fast;
        s.mkv = c.mkv;
        s.audio_mode.kind = c.audio;
        if (c.width != m.width) {
            s.resolution = ResolutionPreset::Custom;
            s.custom_width = c.width;
        }
        s.output_dir = *dir_ / "out";
        const VideoJob done = test::compress_with(ffmpeg_, ffprobe_, m, s);
        ASSERT_TRUE(done.result);
        EXPECT_TRUE(done.result->ok) << done.result->message;
        EXPECT_EQ(done.output_path, *dir_ / "out" / path_from_utf8(c.output));
        EXPECT_FLOAT_EQ(done.percent, 100.0f);
        EXPECT_FALSE(done.log_lines.empty());
        const MediaInfo out = test::probe_with(ffprobe_, done.output_path);
        EXPECT_EQ(out.format_name, c.format);
        EXPECT_EQ(out.video_codec, "h264");
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_EQ(out.pix_fmt, "yuv420p");
        EXPECT_NEAR(out.duration, 2.0, 0.1);
        ASSERT_EQ(out.audio_tracks.size(), 1u);
        EXPECT_EQ(out.audio_tracks[0].codec, "aac");
    }
    // Only the outputs are in the folder: no hidden file, no reservation left.
    EXPECT_EQ(std::distance(fs::directory_iterator(*dir_ / "out"), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace tf
