// Finding the tools, and the encoder detection against fake ffmpeg scripts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/files.h"
#include "support/temp_dir.h"
#include "tool_script.h"
#include "video/encoders.h"
#include "video/tools.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(LocateTool, ProgramFolderThenAbsolutePathEntries) {
    TempDir t;
    write_tool_script(t / "prog/ffmpeg", "exit 0\n");
    write_tool_script(t / "bin1/ffmpeg", "exit 0\n");
    write_tool_script(t / "bin2/ffprobe", "exit 0\n");
    fs::create_directories(t / "dir-named/ffprobe");        // a folder of that name is skipped
    test::write_file(t / "noexec/ffprobe", "#!/bin/sh\n");  // not executable
    const std::string path = (t / "dir-named").string() + ":" + (t / "noexec").string() + ":" + (t / "bin1").string() +
                             ":" + (t / "bin2").string();
    // The program's folder wins although bin1, on the search path, holds an ffmpeg as well.
    EXPECT_EQ(locate_tool_in("ffmpeg", t / "prog", path), t / "prog/ffmpeg");
    EXPECT_EQ(locate_tool_in("ffmpeg", t / "elsewhere", path), t / "bin1/ffmpeg");
    // The program's folder has no ffprobe, so the path entries are tried in order: the first holds
    // a folder of that name, the second a file that cannot be executed, the third nothing, and the
    // fourth matches.
    EXPECT_EQ(locate_tool_in("ffprobe", t / "prog", path), t / "bin2/ffprobe");
    fs::create_directories(t / "prog2/ffmpeg");
    // The check for a real file applies to the program's folder too: a directory called ffmpeg
    // there is passed over and the search goes on to bin1.
    EXPECT_EQ(locate_tool_in("ffmpeg", t / "prog2", path), t / "bin1/ffmpeg");
    EXPECT_EQ(locate_tool_in("ffmpeg", std::nullopt, std::string("")), std::nullopt);
    EXPECT_EQ(locate_tool_in("../ffmpeg", t / "prog", path), std::nullopt);
}

TEST(LocateTool, RelativeAndEmptyEntriesAreNeverSearched) {
    TempDir t;
    write_tool_script(t / "ffmpeg", "exit 0\n");
    write_tool_script(t / "rel/ffmpeg", "exit 0\n");
    const fs::path cwd = fs::current_path();
    fs::current_path(t.path());
    // The list splits into two empty entries, "rel" and ".". With the current folder changed
    // above, each would lead to one of the scripts just written if it were searched.
    EXPECT_EQ(locate_tool_in("ffmpeg", std::nullopt, std::string("::rel:.")), std::nullopt);
    // Without PATH the standard folders are searched, never the current one.
    const auto standard = locate_tool_in("ffmpeg", std::nullopt, std::nullopt);
    // Put back before the first ASSERT, which would leave the test at once, and before the
    // temporary folder is removed.
    fs::current_path(cwd);
    // Nothing in the test supplies this copy, so the machine must have ffmpeg in one of the
    // standard folders.
    ASSERT_TRUE(standard);
    EXPECT_TRUE(standard->is_absolute());
    EXPECT_NE(standard->parent_path(), t.path());
}

// A fake ffmpeg: lists `encoders`, answers -hwaccels with `hwaccels`, and passes the test
// encode of the names in `working` (one file per test run is left in `runs`).
void fake_ffmpeg(const fs::path& p, const fs::path& runs, const std::string& encoders, const std::string& hwaccels,
                 const std::string& working, const std::string& hanging = "") {
    fs::create_directories(runs);
    // The second argument selects a listing; any other call is a test encode. The loop stops with
    // enc set to the argument after -c:v, so "-c:v h264_amf" yields h264_amf. The marker file is
    // written before the hanging check, so a test that is later stopped still counts as run. The
    // spaces around the lists make only whole names match, and exec replaces the shell, so a
    // signal to the process reaches the sleep itself.
    write_tool_script(p,
                      "case \"$2\" in\n"
                      "  -encoders) printf '%s' '" +
                          encoders +
                          "'; exit 0;;\n"
                          "  -hwaccels) printf '%s' '" +
                          hwaccels +
                          "'; exit 0;;\n"
                          "esac\n"
                          "for a in \"$@\"; do enc=\"$a\"; case \"$prev\" in -c:v) break;; esac; prev=\"$a\"; done\n"
                          ": > '" +
                          runs.string() +
                          "'/\"$enc\"\n"
                          "case \" " +
                          hanging +
                          " \" in *\" $enc \"*) exec sleep 60;; esac\n"
                          "case \" " +
                          working +
                          " \" in *\" $enc \"*) exit 0;; esac\n"
                          "echo 'no such device' >&2; exit 1\n");
}

TEST(EncoderDetection, AgainstFakeFfmpeg) {
    TempDir t;
    // libx264 is listed but appears in no expected set of tested names, which shows that it is not
    // given a test encode.
    const std::string listing = " V h264_nvenc x\n V h264_amf y\n V hevc_qsv z\n V libx264 w\n";
    struct Case {
        const char* name;
        std::string encoders, hwaccels, working, hanging;
        EncoderDetection expected;
        std::vector<std::string> tested;
        // Short only where a test hangs and the time-out must pass; elsewhere far beyond
        // what a loaded machine needs to start the stand-in.
        std::chrono::milliseconds timeout = std::chrono::seconds(60);
    };
    // The expected encoders follow the order of the listing, while the tested names are
    // alphabetical because they are sorted below. The flag is true only in the case whose
    // -hwaccels answer contains "auto". In the last case the sleep of 60 seconds far outlasts the
    // 1500 ms allowed, and the other two encoders must still be tested.
    const Case cases[] = {
        {"none listed: no test runs",
         " V libx264 a\n",
         "Hardware acceleration methods:\nvdpau\n",
         "",
         "",
         {{}, false},
         {}},
        {"failing tests are left out, the order kept",
         listing,
         "Hardware acceleration methods:\nauto\n",
         "h264_nvenc hevc_qsv",
         "",
         {{"h264_nvenc", "hevc_qsv"}, true},
         {"h264_amf", "h264_nvenc", "hevc_qsv"}},
        {"a hanging test is stopped at the time-out",
         listing,
         "x\n",
         "h264_amf",
         "h264_nvenc",
         {{"h264_amf"}, false},
         {"h264_amf", "h264_nvenc", "hevc_qsv"},
         std::chrono::milliseconds(1500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the marker files of one from being counted in the next.
        TempDir run;
        fake_ffmpeg(run / "ffmpeg", run / "runs", c.encoders, c.hwaccels, c.working, c.hanging);
        EXPECT_EQ(run_encoder_detection(run / "ffmpeg", c.timeout), c.expected);
        std::vector<std::string> tested;
        for (const auto& e : fs::directory_iterator(run / "runs")) tested.push_back(e.path().filename().string());
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared.
        std::sort(tested.begin(), tested.end());
        EXPECT_EQ(tested, c.tested);
    }
    // ffmpeg gone since it was found: an empty list and false, sent as one event.
    auto [tx, rx] = make_channel<VideoJobEvent>();
    // No file of this name is ever created, so the program cannot be started.
    detect_encoders(tx, t / "deleted-ffmpeg");
    VideoJobEvent ev;
    // try_recv does not wait, so the event must already be in the channel when detect_encoders
    // returns.
    ASSERT_EQ(rx.try_recv(ev), RecvStatus::Value);
    auto* d = std::get_if<video_event::EncodersDetected>(&ev);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->detection, EncoderDetection{});
}

}  // namespace
}  // namespace tf
