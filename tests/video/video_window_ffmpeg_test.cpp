// The compression window in the real UI step with a real ffmpeg on lavfi clips: the
// analysis fills the window, Compress shows progress and the log, a second job waits in
// the list, and a finished job offers Open folder. The tools are the installed ones, or,
// where the build names a tools folder beside the test program (the Windows build's
// ffmpeg.exe and ffprobe.exe), that folder's, put first on PATH as a user would.
#include <gtest/gtest.h>

#include <chrono>

#include "app/actions/interactions.h"
#include "platform/process.h"
#include "shell/shell_fixture.h"
#include "support/user_env.h"
#include "util/path_utf8.h"
#include "video/tools.h"
#include "video/video_queue.h"

namespace tf {
namespace {

using namespace std::chrono_literals;

class VideoWindowFfmpegTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
#ifdef TF_TOOLS_FOLDER
        // A Windows PATH: ';' between the folders.
        const auto program = platform::executable_folder();
        ASSERT_TRUE(program);
        const std::string tools = path_utf8(path_from_utf8(*program) / TF_TOOLS_FOLDER);
        const auto path = test::env_var("PATH");
        test::set_env_var("PATH", path ? tools + ";" + *path : tools);
#endif
    }
    void make_clip(const std::filesystem::path& out, int seconds) {
        const auto ffmpeg = locate_tool_exe("ffmpeg");
        ASSERT_TRUE(ffmpeg) << "ffmpeg is an install step (scripts/setup.sh)";
        const std::string d = std::to_string(seconds);
        auto r = platform::run_process(
            {path_utf8(*ffmpeg), "-hide_banner", "-loglevel", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
             "testsrc=s=320x240:d=" + d, "-c:v", "libx264", "-preset", "ultrafast", path_utf8(out)},
            1 << 20, 120s);
        ASSERT_TRUE(r) << r.error().text;
        ASSERT_EQ(r->exit_code, 0) << r->err;
    }
    // Frames until `done` holds (a generous bound for "does not hang").
    template <class F>
    bool frames_until(F done) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ui().tick();
        }
        ui().tick();
        return true;
    }
    VideoJob* job(std::uint64_t id) {
        auto i = video_job_index(app().video_jobs, id);
        return i ? &app().video_jobs[*i] : nullptr;
    }

    test::ScopedEnvVars path_{{"PATH"}};
};

TEST_F(VideoWindowFfmpegTest, CompressShowsProgressQueuesASecondJobAndOffersOpenFolder) {
    make_clip(left_ / "long.mp4", 40);
    make_clip(left_ / "short.mp4", 1);
    start();
    prepare_video_job(app(), left_ / "long.mp4");
    ASSERT_EQ(app().video_jobs.size(), 1u);
    const std::uint64_t first = app().video_jobs[0].id;
    const std::string w1 = "video_compress:" + std::to_string(first);
    ASSERT_TRUE(frames_until([&] { return job(first)->media.has_value(); }));
    job(first)->settings.speed_preset = SpeedPreset::Max;
    ui().tick();
    EXPECT_EQ(item(w1 + "/dimensions")->text, "320x240");
    ASSERT_TRUE(click(w1 + "/button:Compress"));
    ASSERT_TRUE(job(first)->running.has_value()) << (job(first)->result ? job(first)->result->message : "");
    ASSERT_TRUE(frames_until([&] { return !job(first)->log_lines.empty() || !job(first)->running; }));
    EXPECT_NE(maybe(w1 + "/log_header"), nullptr);
    EXPECT_NE(maybe(w1 + "/progress"), nullptr);

    // A second file while the first encodes: Compress puts it in the list, waiting.
    prepare_video_job(app(), left_ / "short.mp4");
    ASSERT_EQ(app().video_jobs.size(), 2u);
    const std::uint64_t second = app().video_jobs[1].id;
    const std::string w2 = "video_compress:" + std::to_string(second);
    ASSERT_TRUE(frames_until([&] { return job(second)->media.has_value(); }));
    ASSERT_TRUE(job(first)->running.has_value()) << "the first encode ended before the second job was ready";
    ASSERT_TRUE(click(w2 + "/button:Compress"));
    EXPECT_TRUE(job(second)->queued);
    ui().tick();
    EXPECT_NE(maybe("video_jobs_panel/job:" + std::to_string(second) + "/badge:waiting"), nullptr);

    // Both end; the first shows Open folder, the second its result in the list.
    ASSERT_TRUE(frames_until([&] { return job(first)->result && job(second)->result; }));
    EXPECT_TRUE(job(first)->result->ok) << job(first)->result->message;
    EXPECT_TRUE(job(second)->result->ok) << job(second)->result->message;
    EXPECT_NE(maybe(w1 + "/button:Open folder"), nullptr);
    EXPECT_TRUE(std::filesystem::is_regular_file(job(first)->output_path));
    EXPECT_EQ(job(first)->output_path.parent_path(), left_);
    EXPECT_NE(maybe("video_jobs_panel/job:" + std::to_string(second) + "/button:Close"), nullptr);
}

}  // namespace
}  // namespace tf
