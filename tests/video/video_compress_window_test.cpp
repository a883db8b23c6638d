// The video compression window in the real UI step, headless, with the jobs' events sent by
// the test: the analysis states, the media row and badges, the settings grid, the output
// and encoder lines, the buttons and what the UI step does with them.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/folder_picker.h"
#include "platform/launcher.h"
#include "shell/shell_fixture.h"
#include "support/language_guard.h"
#include "video/video_compress_window.h"
#include "video/video_queue.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Drives the compression window by editing VideoJob entries in app().video_jobs, ticking the UI
// and reading back the named items it drew. The fixture can give a job an encode whose event
// sender stays with the test, so the running and finished states are reached without a real
// encode. Changes made directly to a job or sent through a channel are followed by a tick before
// the drawn items are checked. The size estimates and output names checked below rest on the clip
// built here: 60 s at 8 Mb/s, 1920x1080.
MediaInfo clip_media(const fs::path& path) {
    MediaInfo m;
    m.path = path;
    m.format_name = "mov,mp4";
    m.duration = 60;
    m.size = 3 * 1024 * 1024;
    m.bit_rate = 8'000'000;
    m.video_codec = "h264";
    m.width = 1920;
    m.height = 1080;
    m.frame_rate = 25;
    return m;
}

class VideoWindowTest : public shell_test::ShellTest {
protected:
    // The hooks installed by the tests capture locals of the test body by reference, and those are
    // gone by the time this runs. Clearing both hooks keeps a later test from calling into them.
    void TearDown() override {
        platform::set_folder_picker_for_tests({});
        platform::set_launch_hook_for_tests({});
        ShellTest::TearDown();
    }
    // With probed true the job has its media and its window can offer Compress; with false it
    // counts as still being analysed. Use the returned reference before the list changes again;
    // later steps look the job up by id.
    VideoJob& add_job(std::uint64_t id, const fs::path& input, bool probed = true) {
        VideoJob j;
        j.id = id;
        j.input_path = input;
        j.output_path = input;
        if (probed) j.media = clip_media(input);
        app().video_jobs.push_back(std::move(j));
        return app().video_jobs.back();
    }
    // Puts the job in the running state with a null second member in place of an encoder, so
    // progress, log lines and the end come from what the caller sends. The explicit move on return
    // is needed because tx is a structured binding, which is not moved implicitly.
    Sender<VideoJobEvent> make_running(VideoJob& job) {
        auto [tx, rx] = make_channel<VideoJobEvent>();
        job.running = RunningEncode{std::move(rx), nullptr, zembops::make_cancel_flag(), {}};
        return std::move(tx);
    }
    // Looks the job up afresh on each call, so a null result is how the tests see that a button
    // removed it.
    VideoJob* job(std::uint64_t id) {
        auto i = video_job_index(app().video_jobs, id);
        return i ? &app().video_jobs[*i] : nullptr;
    }
    std::string text(std::string_view name) {
        const ui::ProbeItem* it = item(name);
        return it && it->text ? *it->text : std::string("<none>");
    }
};

TEST(VideoWindowTexts, BadgesTrackChoicesAndLogLines) {
    const test::LanguageGuard english(1);
    // The fields are codec, language and channel count, while the badge puts the language first.
    // An empty language drops out together with its space.
    EXPECT_EQ(audio_track_badge_text({"aac", "eng", 2}), "eng aac 2ch");
    EXPECT_EQ(audio_track_badge_text({"ac3", "fre", 6}), "fre ac3 6ch");
    EXPECT_EQ(audio_track_badge_text({"aac", "", 2}), "aac 2ch");
    const std::vector<AudioTrack> two = {{"aac", "eng", 2}, {"aac", "", 2}};
    // The stored index counts from 0 and the label from 1. No index means "All", and an index past
    // the end, here 3 with two tracks, must still give "#4" without reading a track.
    EXPECT_EQ(audio_track_choice_text(std::nullopt, two), "All");
    EXPECT_EQ(audio_track_choice_text(0, two), "#1 - eng");
    EXPECT_EQ(audio_track_choice_text(1, two), "#2");
    EXPECT_EQ(audio_track_choice_text(3, two), "#4");

    std::deque<std::string> log;
    // The newest line comes first and the list stops at 200, so of 250 lines the shown ones run
    // from 250 down to 51.
    for (int i = 1; i <= 250; ++i) log.push_back("line " + std::to_string(i));
    const auto shown = video_log_lines_shown(log);
    ASSERT_EQ(shown.size(), 200u);
    EXPECT_EQ(shown.front(), "line 250");
    EXPECT_EQ(shown.back(), "line 51");
    EXPECT_TRUE(video_log_lines_shown({}).empty());

    // ImGui hides what follows "##" in a title but uses it for the window's identity. The id
    // placed there keeps two files of the same name from sharing one window.
    VideoJob a, b;
    a.id = 1;
    a.input_path = "/x/clip.mp4";
    b.id = 2;
    b.input_path = "/y/clip.mp4";
    EXPECT_EQ(video_window_identity(a), "clip.mp4##video_compress_1");
    EXPECT_NE(video_window_identity(a), video_window_identity(b));
}

TEST_F(VideoWindowTest, AnalysingShowsOnlyTheHeaderAndCloseRemovesTheJob) {
    start();
    auto [tx, rx] = make_channel<VideoJobEvent>();
    add_job(1, left_ / "clip.mp4", false);
    // Job 2 has an analysis channel whose sending end the test keeps; job 1 has none. Both have
    // neither media nor an error, which is the analysing state.
    add_job(2, right_ / "clip.mp4", false).analysis_rx.emplace(std::move(rx));
    ui().ticks(2);
    EXPECT_EQ(text("video_compress:1/name"), "clip.mp4");
    EXPECT_EQ(text("video_compress:2/name"), "clip.mp4");  // two windows for two files of one name
    EXPECT_EQ(text("video_compress:2/analysing"), "Analyzing video...");
    EXPECT_EQ(maybe("video_compress:2/settings/encoder"), nullptr);
    EXPECT_EQ(maybe("video_compress:2/button:Compress"), nullptr);
    EXPECT_EQ(item("video_compress:2/minimize/icon_button:chevron-down")->tooltip, "Minimize");
    ASSERT_TRUE(click("video_compress:2/close/icon_button:x"));
    EXPECT_EQ(job(2), nullptr);
    ASSERT_NE(job(1), nullptr);
    // The late result of the analysis goes nowhere.
    tx.send(video_event::Probed{clip_media(right_ / "clip.mp4")});
    ui().ticks(2);
    EXPECT_EQ(maybe("video_compress:2/name"), nullptr);
    // Removing job 2 took its receiver along, so the event must neither bring the job back nor
    // land in job 1.
    EXPECT_EQ(app().video_jobs.size(), 1u);
    EXPECT_FALSE(job(1)->media.has_value());
}

// New windows open apart: the second beside the first, not on top of it; a window that
// opens after another closed takes a free place, never the corner of a window still open.
TEST_F(VideoWindowTest, NewWindowsOpenApartFromTheOpenOnes) {
    start();
    // The position of the name stands in for the window's corner. It serves for comparing windows
    // because the header is laid out alike in them.
    const auto corner = [&](std::uint64_t id) { return item("video_compress:" + std::to_string(id) + "/name")->min(); };
    // A difference of 16 pixels on one axis is enough. A false result therefore means that the
    // windows are close on both axes.
    const auto apart = [](ImVec2 a, ImVec2 b) { return std::abs(a.x - b.x) >= 16.0f || std::abs(a.y - b.y) >= 16.0f; };
    add_job(1, left_ / "a.mp4");
    ui().ticks(2);
    const ImVec2 first = corner(1);
    ASSERT_TRUE(job(1)->window_pos.has_value());
    // Centred in the main window.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // 310 is half of a 620 wide window, so its left edge plus 310 must fall on the middle of the
    // work area.
    EXPECT_NEAR((*job(1)->window_pos)[0] + 310.0f, vp->WorkPos.x + vp->WorkSize.x * 0.5f, 1.0f);

    add_job(2, left_ / "b.mp4");
    ui().ticks(2);
    EXPECT_TRUE(apart(first, corner(2))) << corner(2).x << "," << corner(2).y;
    EXPECT_EQ(corner(1).x, first.x);  // the first one stays where it is
    EXPECT_EQ(corner(1).y, first.y);

    add_job(3, left_ / "c.mp4");
    ui().ticks(2);
    EXPECT_TRUE(apart(corner(3), corner(1)));
    EXPECT_TRUE(apart(corner(3), corner(2)));

    // The first one closes; the next new window may take its place, but not the others'.
    ASSERT_TRUE(click("video_compress:1/close/icon_button:x"));
    ui().ticks(1);
    add_job(4, left_ / "d.mp4");
    ui().ticks(2);
    EXPECT_TRUE(apart(corner(4), corner(2)));
    EXPECT_TRUE(apart(corner(4), corner(3)));
    // Job 1's corner was saved before it closed. Job 4 landing within 16 pixels of it on both axes
    // shows that a freed place is used again.
    EXPECT_FALSE(apart(corner(4), first));
}

TEST_F(VideoWindowTest, AnalysisFailureAndWaitingStates) {
    start();
    // The error text has to be set along with probed false: without media and without an error the
    // window would show the analysing state.
    add_job(1, left_ / "bad.mp4", false).probe_error = "Invalid data found when processing input";
    add_job(2, left_ / "queued.mp4").queued = true;
    ui().ticks(2);
    EXPECT_EQ(text("video_compress:1/analysis_error"), "Cannot analyze: Invalid data found when processing input");
    EXPECT_NE(maybe("video_compress:1/button:Close"), nullptr);
    EXPECT_EQ(maybe("video_compress:1/button:Compress"), nullptr);
    EXPECT_EQ(text("video_compress:2/waiting"), "Waiting: another encode is in progress...");
    // A waiting job has no encode to stop, so Cancel removes it outright, unlike a running job,
    // which stays until its end is reported.
    ASSERT_TRUE(click("video_compress:2/button:Cancel"));
    EXPECT_EQ(job(2), nullptr);
    // Flag 0 selects French. Button labels are part of the item names, so the same button is now
    // found as button:Fermer.
    ui_language_flag = 0;
    ui().ticks(1);
    EXPECT_EQ(text("video_compress:1/analysis_error"), "Analyse impossible : Invalid data found when processing input");
    ASSERT_TRUE(click("video_compress:1/button:Fermer"));
    EXPECT_TRUE(app().video_jobs.empty());
}

TEST_F(VideoWindowTest, MediaRowBadgesAndTheEncoderLine) {
    start();
    VideoJob& j = add_job(1, left_ / "clip.mp4");
    j.media->audio_tracks = {{"aac", "eng", 2}, {"ac3", "fre", 6}, {"aac", "", 2}};
    // The audio rate enters the size estimate once, whatever the number of tracks: the three
    // tracks here give the same 38.92 MB as the clip without tracks in the running test further
    // down.
    j.settings.audio_mode = AudioMode{AudioModeKind::Aac, 192};
    ui().ticks(2);
    EXPECT_EQ(text("video_compress:1/dimensions"), "1920x1080");
    EXPECT_EQ(text("video_compress:1/frame_rate"), "25.00 fps");
    EXPECT_EQ(text("video_compress:1/bit_rate"), "8.0 Mb/s");
    EXPECT_NE(maybe("video_compress:1/audio/badge:eng aac 2ch"), nullptr);
    EXPECT_NE(maybe("video_compress:1/audio/badge:fre ac3 6ch"), nullptr);
    EXPECT_NE(maybe("video_compress:1/audio/badge:aac 2ch"), nullptr);
    // Before the detection: the software encoder.
    EXPECT_EQ(text("video_compress:1/encoder"), "Encoder: libx264  -  Estimated size: ~38.92 MB");
    // add_job stored the input path as the output path, so this name was worked out by the UI: the
    // input's stem, the codec and the output height.
    EXPECT_EQ(text("video_compress:1/output"), (left_ / "clip_h264_1080p.mp4").string());

    job(1)->usable_encoders = {"h264_nvenc"};
    // Without a source bit rate the window must leave out both the bit rate badge and the
    // estimate, even though the duration and size are still known.
    job(1)->media->bit_rate = 0;
    ui().ticks(1);
    EXPECT_EQ(text("video_compress:1/encoder"), "Encoder: h264_nvenc");
    EXPECT_EQ(maybe("video_compress:1/bit_rate"), nullptr);
}

TEST_F(VideoWindowTest, GridResolutionAudioAndTracks) {
    start();
    VideoJob& j = add_job(1, left_ / "clip.mp4");
    j.media->audio_tracks = {{"aac", "eng", 2}};
    ui().ticks(2);
    EXPECT_EQ(maybe("video_compress:1/settings/track"), nullptr);  // one track: no row
    EXPECT_EQ(maybe("video_compress:1/settings/custom_width"), nullptr);

    ASSERT_TRUE(click("video_compress:1/settings/resolution"));
    // The list's options are drawn once it is open, so a frame has to pass between opening it and
    // clicking an option.
    ui().tick();
    ASSERT_TRUE(click("video_compress:1/settings/option:Custom"));
    ui().tick();
    EXPECT_EQ(job(1)->settings.resolution, ResolutionPreset::Custom);
    EXPECT_EQ(text("video_compress:1/settings/custom_width"), "1920");
    // Custom begins at 1920, the clip's own width, so the height and with it the 1080p in the name
    // do not change.
    EXPECT_EQ(text("video_compress:1/output"), (left_ / "clip_h264_1080p.mp4").string());
    // Widths outside 160 to 7680 are brought to the nearest limit: 20000 shows as 7680 and 3 as
    // 160.
    job(1)->settings.custom_width = 20000;
    ui().tick();
    EXPECT_EQ(text("video_compress:1/settings/custom_width"), "7680");
    job(1)->settings.custom_width = 3;
    ui().tick();
    EXPECT_EQ(text("video_compress:1/settings/custom_width"), "160");

    // AAC always starts at 192.
    ASSERT_TRUE(click("video_compress:1/settings/chip:AAC"));
    ui().tick();
    EXPECT_EQ(text("video_compress:1/settings/kbps"), "192");
    // 256 is put in place so that going to Copy and back can prove the reset: the field must
    // return to 192, not to the last value used.
    job(1)->settings.audio_mode.kbps = 256;
    ASSERT_TRUE(click("video_compress:1/settings/chip:Copy"));
    EXPECT_EQ(job(1)->settings.audio_mode.kind, AudioModeKind::Copy);
    ui().tick();
    EXPECT_EQ(maybe("video_compress:1/settings/kbps"), nullptr);
    ASSERT_TRUE(click("video_compress:1/settings/chip:AAC"));
    ui().tick();
    EXPECT_EQ(text("video_compress:1/settings/kbps"), "192");

    // Three tracks: All, #1 - eng, #2 - fre, #3.
    job(1)->media->audio_tracks = {{"aac", "eng", 2}, {"ac3", "fre", 6}, {"aac", "", 2}};
    ui().ticks(2);
    EXPECT_EQ(text("video_compress:1/settings/track"), "All");
    ASSERT_TRUE(click("video_compress:1/settings/track"));
    ui().tick();
    for (const char* o : {"option:All", "option:#1 - eng", "option:#2 - fre", "option:#3"})
        EXPECT_NE(maybe(std::string("video_compress:1/settings/") + o), nullptr) << o;
    ASSERT_TRUE(click("video_compress:1/settings/option:#2 - fre"));
    // The label "#2 - fre" stands for index 1, one less than the number shown.
    EXPECT_EQ(job(1)->settings.audio_track, 1u);

    // A remembered index beyond the tracks is kept and shown by its number.
    job(1)->media->audio_tracks.resize(2);
    job(1)->settings.audio_track = 3;
    ui().ticks(2);
    EXPECT_EQ(text("video_compress:1/settings/track"), "#4");
    job(1)->media->audio_tracks.resize(1);
    ui().ticks(1);
    EXPECT_EQ(maybe("video_compress:1/settings/track"), nullptr);
    // Hiding the row for a single track must not clear the choice, so the index is still there for
    // a job with more tracks.
    EXPECT_EQ(job(1)->settings.audio_track, 3u);
}

TEST_F(VideoWindowTest, BrowseThenResetReturnsToTheInputsFolder) {
    start();
    fs::path asked;
    // Starts as a non-empty text so that finding "" afterwards proves the picker was called and
    // was given an empty title.
    std::string title = "unset";
    platform::set_folder_picker_for_tests([&](const std::string& t, const fs::path& s) {
        title = t;
        asked = s;
        return platform::FolderPick{platform::FolderPick::Kind::Picked, right_, {}};
    });
    add_job(1, left_ / "clip.mp4");
    ui().ticks(2);
    ASSERT_TRUE(click("video_compress:1/settings/button:Browse..."));
    // With no output folder chosen yet, the picker opens in the input's folder.
    EXPECT_EQ(asked, left_);
    EXPECT_EQ(title, "");
    EXPECT_EQ(job(1)->settings.output_dir, right_);
    EXPECT_EQ(text("video_compress:1/output"), (right_ / "clip_h264_1080p.mp4").string());
    ASSERT_TRUE(click("video_compress:1/settings/button:Reset"));
    // Reset empties the optional instead of storing the input's folder in it, and the output path
    // then falls back to that folder.
    EXPECT_FALSE(job(1)->settings.output_dir.has_value());
    EXPECT_EQ(text("video_compress:1/output"), (left_ / "clip_h264_1080p.mp4").string());

    // A cancelled picker changes nothing.
    job(1)->settings.output_dir = right_;
    platform::set_folder_picker_for_tests([](const std::string&, const fs::path&) { return platform::FolderPick{}; });
    ui().ticks(1);
    ASSERT_TRUE(click("video_compress:1/settings/button:Browse..."));
    EXPECT_EQ(job(1)->settings.output_dir, right_);
}

TEST_F(VideoWindowTest, CompressWhileAnotherRunsQueuesTheJobInTheList) {
    start();
    // The sender is not used to send here; it is kept so that the channel's sending end lives for
    // the whole test. Job 1 being in the running state is what makes Compress queue job 2.
    Sender<VideoJobEvent> tx = make_running(add_job(1, left_ / "a.mp4"));
    job(1)->in_list = true;
    add_job(2, left_ / "b.mp4").settings.quality = 42;
    ui().ticks(2);
    ASSERT_TRUE(click("video_compress:2/button:Compress"));
    EXPECT_TRUE(job(2)->in_list);
    EXPECT_TRUE(job(2)->queued);
    ASSERT_TRUE(app().video_settings.has_value());
    // Compress also copies the job's settings to the application; the unusual quality of 42 shows
    // that they came from this job.
    EXPECT_EQ(app().video_settings->quality, 42u);
    ui().tick();
    EXPECT_EQ(maybe("video_compress:2/name"), nullptr);
    EXPECT_NE(maybe("video_jobs_panel/job:2/badge:waiting"), nullptr);
    // Restored from the list: the waiting row with Cancel and Close.
    ASSERT_TRUE(click("video_jobs_panel/job:2/restore/icon_button:chevron-up"));
    ui().tick();
    EXPECT_NE(maybe("video_compress:2/waiting"), nullptr);
    EXPECT_NE(maybe("video_compress:2/button:Close"), nullptr);
    // Minimised again, and the running one restored: progress, statistics and Cancel.
    ASSERT_TRUE(click("video_compress:2/minimize/icon_button:chevron-down"));
    EXPECT_TRUE(job(2)->in_list);
    ui().tick();
    ASSERT_TRUE(click("video_jobs_panel/job:1/restore/icon_button:chevron-up"));
    ui().tick();
    EXPECT_EQ(text("video_compress:1/progress"), "0.000");
    EXPECT_EQ(text("video_compress:1/stats"), "0.0x - 0 fps - -");
    EXPECT_NE(maybe("video_compress:1/button:Cancel"), nullptr);
    EXPECT_EQ(maybe("video_compress:1/button:Compress"), nullptr);
}

TEST_F(VideoWindowTest, TheOutputNameStaysWhileRunningAndAfterSuccessAndOpenFolderOpensIt) {
    start();
    std::vector<fs::path> opened;
    // Records the path and reports success, so no file manager opens during the test.
    platform::set_launch_hook_for_tests([&](const fs::path& p, Sender<platform::LaunchFailure>) -> Result<void> {
        opened.push_back(p);
        return {};
    });
    const fs::path written = left_ / "clip_h264_1080p.mp4";
    VideoJob& j = add_job(1, left_ / "clip.mp4");
    j.settings.audio_mode = AudioMode{AudioModeKind::Aac, 192};
    Sender<VideoJobEvent> tx = make_running(j);
    j.output_path = written;
    { std::ofstream(written) << ""; }  // taken on disk now: a running job keeps its name all the same
    ui().ticks(2);
    EXPECT_EQ(text("video_compress:1/output"), written.string());
    EXPECT_EQ(text("video_compress:1/encoder"), "Encoder: libx264  -  Estimated size: ~38.92 MB");
    // An idle job's name is worked out anew, but a running one is already writing to this path. A
    // changed name would make the window and Open folder point away from the real output.
    EXPECT_EQ(job(1)->output_path, written);
    // The encoder detection arriving during the encode keeps the name too.
    auto [dtx, drx] = make_channel<VideoJobEvent>();
    job(1)->analysis_rx.emplace(std::move(drx));
    // The detection arrives on the analysis channel while the encode has its own, so both have to
    // be read for the same job.
    dtx.send(video_event::EncodersDetected{EncoderDetection{{}, false}});
    ui().ticks(2);
    EXPECT_EQ(job(1)->output_path, written);
    // Settings changed during the encode change the estimate only.
    job(1)->settings.audio_mode = AudioMode{AudioModeKind::NoAudio, 192};
    for (int i = 1; i <= 250; ++i) tx.send(video_event::Log{"line " + std::to_string(i)});
    tx.send(video_event::Progress{2.0, 50, 25.0f, "900kbits/s"});
    ui().ticks(2);
    // Dropping 192 kb/s of sound over 60 s saves 192,000 x 60 / 8 = 1,440,000 bytes, about 1.37 MB
    // in units of 1,048,576. That takes 38.92 to 37.55, although kbps itself is still 192.
    EXPECT_EQ(text("video_compress:1/encoder"), "Encoder: libx264  -  Estimated size: ~37.55 MB");
    EXPECT_EQ(text("video_compress:1/stats"), "2.0x - 50 fps - 900kbits/s");
    EXPECT_EQ(text("video_compress:1/log_header"), "ffmpeg log");
    EXPECT_EQ(item("video_compress:1/log_header")->selected, false);  // closed at first
    ASSERT_TRUE(click("video_compress:1/log_header"));
    ui().tick();
    EXPECT_EQ(text("video_compress:1/log/line"), "line 250");
    ASSERT_TRUE(click("video_compress:1/log_header"));  // closed again, so the buttons are in view

    tx.send(video_event::Finished{video_outcome::Done{12}});
    ui().ticks(2);
    EXPECT_EQ(text("video_compress:1/result"), "Done in 12 s.");
    EXPECT_EQ(item("video_compress:1/result")->color, ui::current_theme_palette()[ui::kSlotSuccess]);
    EXPECT_EQ(text("video_compress:1/output"), written.string());
    // A successful run replaces Compress with Open folder; the failed run in the next test has it
    // the other way round.
    EXPECT_EQ(maybe("video_compress:1/button:Compress"), nullptr);
    ASSERT_TRUE(click("video_compress:1/button:Open folder"));
    ASSERT_EQ(opened.size(), 1u);
    // The hook receives the folder that holds the output, not the output file.
    EXPECT_EQ(opened[0], left_);
    ASSERT_TRUE(click("video_compress:1/button:Close"));
    EXPECT_TRUE(app().video_jobs.empty());
}

TEST_F(VideoWindowTest, AFailedRunOffersCompressAgain) {
    start();
    VideoJob& j = add_job(1, left_ / "clip.mp4");
    // Setting the result directly is enough: the row's colour and buttons follow from its ok flag,
    // with no run needed before it.
    j.result = VideoJobResult{false, "Failed (code 1) after 2 s."};
    ui().ticks(2);
    EXPECT_EQ(item("video_compress:1/result")->color, ui::current_theme_palette()[ui::kSlotDanger]);
    EXPECT_NE(maybe("video_compress:1/button:Compress"), nullptr);
    EXPECT_EQ(maybe("video_compress:1/button:Open folder"), nullptr);
}

}  // namespace
}  // namespace tf
