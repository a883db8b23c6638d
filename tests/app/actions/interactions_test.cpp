// Pane row interactions and menu actions, the video job record.
#include "app/actions/interactions.h"

#include "app/config_paths.h"
#include "pane/filter.h"
#include "support/env_vars.h"
#include "support/interactions_support.h"
#include "support/poll_until.h"
#include "video/tools.h"
#include "video/video_queue.h"

namespace tf::itest {
namespace {

using test::write_file;

// Each test calls apply_pane_interactions with what the pane would have reported for one frame,
// and then looks at the tab, the dialog or the queue. No pane is drawn.
class InteractionsTest : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        fs::create_directories(left_ / "sub");
        // Five bytes each, which is the direct_size of 5 that the properties test expects.
        for (const char* n : {"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"}) write_file(left_ / n, "12345");
        tab_navigate_to(left_tab(), left_ / "sub", false);
        tab_navigate_to(left_tab(), left_, false);
        // Make the listing have a parent row: show left_ from inside root_.
        reload(PaneSide::Left);
    }
    Tab& tab() { return left_tab(); }
    std::size_t row(std::string_view n) { return row_of(tab(), n); }
    // The optional arguments are, in order, the clicked row, the row clicked with the secondary
    // button, the double-clicked row and the menu action. An empty one means that this did not
    // happen in the frame.
    void click(std::size_t r, bool ctrl = false, bool shift = false) {
        apply_pane_interactions(app, PaneSide::Left, ctrl, shift, r, std::nullopt, std::nullopt, {});
    }
    void action(std::size_t r, EntryAction a, PaneSide side = PaneSide::Left) {
        apply_pane_interactions(app, side, false, false, std::nullopt, std::nullopt, std::nullopt, ContextAction{r, a});
    }
    PathSet sel(std::initializer_list<const char*> names) {
        PathSet s;
        for (const char* n : names) s.insert(left_ / n);
        return s;
    }
};

TEST_F(InteractionsTest, PlainCtrlAndShiftClicks) {
    app.active_side = PaneSide::Right;
    click(row("f2.txt"));
    EXPECT_EQ(app.active_side, PaneSide::Left);
    EXPECT_EQ(tab().selection, sel({"f2.txt"}));
    EXPECT_EQ(tab().cursor, row("f2.txt"));
    // Ctrl toggles, and the cursor still moves.
    click(row("f4.txt"), true);
    EXPECT_EQ(tab().selection, sel({"f2.txt", "f4.txt"}));
    click(row("f2.txt"), true);
    EXPECT_EQ(tab().selection, sel({"f4.txt"}));
    EXPECT_EQ(tab().cursor, row("f2.txt"));
    // Ctrl+Shift acts as Ctrl.
    click(row("f4.txt"), true, true);
    // f4.txt was the last one selected, so toggling it empties the selection. Had Shift won, the
    // range from the cursor at f2.txt to f4.txt would be selected instead.
    EXPECT_TRUE(tab().selection.empty());
}

TEST_F(InteractionsTest, ShiftClickExtendsFromTheCursorBothWays) {
    const std::size_t a = row("f1.txt");
    tab().selection = sel({"sub"});
    // The cursor is the anchor of the range, and the files follow each other in the listing: a + 1
    // is f2.txt and a + 4 is f5.txt.
    tab().cursor = a + 1;       // f2
    click(a + 4, false, true);  // f5
    EXPECT_EQ(tab().selection, sel({"sub", "f2.txt", "f3.txt", "f4.txt", "f5.txt"}));
    // The click moves the cursor too, so the next Shift click starts from f5.txt and not from the
    // first anchor.
    EXPECT_EQ(tab().cursor, a + 4);
    // A range is added to what is selected, as "sub" showed above, so the old rows must go for the
    // second range to be seen alone.
    tab().selection.clear();
    click(a + 1, false, true);  // from f5 back to f2
    EXPECT_EQ(tab().selection, sel({"f2.txt", "f3.txt", "f4.txt", "f5.txt"}));
}

TEST_F(InteractionsTest, ShiftClickRangeLeavesTheParentRowAndTakesFilteredRows) {
    tab_navigate_to(tab(), left_ / "sub", false);
    for (const char* n : {"a1", "b2", "a3"}) write_file(left_ / "sub" / n, "x");
    reload(PaneSide::Left);
    ASSERT_TRUE(tab().entries[0].is_parent);
    tab().filter = "a";  // b2 hidden by the filter
    tab().cursor = 0;
    // Three files follow the parent row, so rows 0 to 3 are the whole listing. The range runs over
    // the listing and not over the rows left by the filter, so b2 is taken; the parent row at its
    // start is not.
    click(3, false, true);
    PathSet want{left_ / "sub" / "a1", left_ / "sub" / "b2", left_ / "sub" / "a3"};
    EXPECT_EQ(tab().selection, want);
}

TEST_F(InteractionsTest, ShiftClickWithTheCursorPastTheListingIsCutToIt) {
    // A cursor can be left past the end when a listing becomes shorter. The range must then be cut
    // to the rows that exist, or it would read beyond the entries.
    tab().cursor = 1000;
    click(row("f5.txt"), false, true);
    EXPECT_TRUE(tab().selection.contains(left_ / "f5.txt"));
    EXPECT_EQ(tab().cursor, row("f5.txt"));
}

TEST_F(InteractionsTest, ParentRowClickOnlyMovesTheCursorAndDoubleClickOpensParent) {
    tab_navigate_to(tab(), left_ / "sub", false);
    // This path has no row in the listing. It just has to be there still after the click, which
    // shows that the parent row leaves the selection alone.
    tab().selection = {left_ / "sub" / "x"};
    tab().cursor = 0;
    click(0);
    EXPECT_EQ(tab().selection, (PathSet{left_ / "sub" / "x"}));
    // The same row is passed as clicked and as double-clicked, as in a frame that reports both.
    // The click must not keep the double click from opening the parent.
    apply_pane_interactions(app, PaneSide::Left, false, false, 0, std::nullopt, 0, {});
    EXPECT_TRUE(paths_equal(tab().path, left_));
}

TEST_F(InteractionsTest, DoubleClickOpensFilesAndFolders) {
    // The file goes to the opener, which the fixture records in `launched`. The folder below
    // changes the tab's path instead.
    apply_pane_interactions(app, PaneSide::Left, false, false, row("f1.txt"), std::nullopt, row("f1.txt"), {});
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], left_ / "f1.txt");
    apply_pane_interactions(app, PaneSide::Left, false, false, std::nullopt, std::nullopt, row("sub"), {});
    EXPECT_TRUE(paths_equal(tab().path, left_ / "sub"));
}

TEST_F(InteractionsTest, InvalidRowsOnlyActivateThePane) {
    app.active_side = PaneSide::Right;
    tab().selection = sel({"f1.txt"});
    // A row number can be out of date by the time it is handled, so each of the four is checked
    // against the listing. The Delete here must not open a dialog.
    apply_pane_interactions(app, PaneSide::Left, false, false, 999, 999, 999, ContextAction{999, EntryAction::Delete});
    EXPECT_EQ(app.active_side, PaneSide::Left);
    EXPECT_EQ(tab().selection, sel({"f1.txt"}));
    EXPECT_FALSE(app.dialog);
    EXPECT_TRUE(launched.empty());
}

TEST_F(InteractionsTest, SecondaryClickSelectsAnUnselectedRowOnly) {
    tab().selection = sel({"f1.txt", "f2.txt", "f3.txt"});
    apply_pane_interactions(app, PaneSide::Left, false, false, std::nullopt, row("f2.txt"), std::nullopt, {});
    // A secondary click inside the selection keeps all of it; the click on f5.txt below, outside
    // it, replaces it with that row.
    EXPECT_EQ(tab().selection.size(), 3u);
    apply_pane_interactions(app, PaneSide::Left, false, false, std::nullopt, row("f5.txt"), std::nullopt, {});
    EXPECT_EQ(tab().selection, sel({"f5.txt"}));
    EXPECT_EQ(tab().cursor, row("f5.txt"));
    // The menu's Delete offers only the row clicked.
    tab().selection = sel({"f1.txt", "f2.txt", "f3.txt"});
    action(row("f2.txt"), EntryAction::Delete);
    const auto* d = std::get_if<dialog::ConfirmDelete>(&*app.dialog);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->targets, std::vector<fs::path>{left_ / "f2.txt"});
    // In a local tab the delete is not permanent; a remote tab gives the opposite, as a later test
    // checks.
    EXPECT_FALSE(d->permanent);
}

TEST_F(InteractionsTest, MenuOpenEditRenameProperties) {
    action(row("f1.txt"), EntryAction::Open);
    ASSERT_EQ(launched.size(), 1u);
    action(row("f1.txt"), EntryAction::Edit);
    ASSERT_TRUE(app.editor);
    EXPECT_EQ(app.editor->title, "f1.txt");
    action(row("f3.txt"), EntryAction::Rename);
    const auto* r = std::get_if<dialog::Rename>(&*app.dialog);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->target, left_ / "f3.txt");
    EXPECT_EQ(r->new_name, "f3.txt");
    action(row("f3.txt"), EntryAction::Properties);
    const auto* p = std::get_if<dialog::Properties>(&*app.dialog);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->targets, std::vector<fs::path>{left_ / "f3.txt"});
    EXPECT_EQ(p->file_count, 1u);
    EXPECT_EQ(p->folder_count, 0u);
    // The size is that of the chosen files themselves, here the five bytes written by SetUp.
    EXPECT_EQ(p->direct_size, 5u);
    action(row("sub"), EntryAction::Properties);
    // The pointer is fetched again because the action put a new dialog in place of the one it
    // pointed into.
    p = std::get_if<dialog::Properties>(&*app.dialog);
    EXPECT_EQ(p->file_count, 0u);
    EXPECT_EQ(p->folder_count, 1u);
    EXPECT_EQ(p->direct_size, 0u);
}

TEST_F(InteractionsTest, MenuDeleteInARemoteTabIsPermanent) {
    const fs::path server = root_ / "server";
    fs::create_directories(server);
    write_file(server / "r.txt", "r");
    make_left_remote(server);
    action(row("r.txt"), EntryAction::Delete);
    const auto* d = std::get_if<dialog::ConfirmDelete>(&*app.dialog);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->permanent);
}

TEST_F(InteractionsTest, ToggleFavoriteTwiceRestoresAndSavesBothTimes) {
    const fs::path config = config_file_path();
    // The favorites the saved file reads back as (a path's text is escaped in it: a Windows
    // path's '\' as "\\").
    auto saved_favorites = [&] {
        // The file is read back through the config parser, so the check covers what a next start
        // would load and does not depend on how paths are escaped.
        auto saved = parse_config(read_file(config));
        EXPECT_TRUE(saved) << saved.error().text;
        return saved ? saved->favorites : std::vector<std::string>{};
    };
    // An unrelated favorite comes first and must stay there through both toggles.
    app.config.favorites = {"/elsewhere"};
    action(row("sub"), EntryAction::ToggleFavorite);
    const std::vector<std::string> both = {"/elsewhere", path_utf8(left_ / "sub")};
    EXPECT_EQ(app.config.favorites, both);
    ASSERT_TRUE(fs::exists(config));
    EXPECT_EQ(saved_favorites(), both);
    // With the file removed, its presence after the second toggle can only come from a second
    // save.
    fs::remove(config);
    // Compared by components: a trailing separator is the same path.
    app.config.favorites[1] += "/";
    action(row("sub"), EntryAction::ToggleFavorite);
    EXPECT_EQ(app.config.favorites, std::vector<std::string>{"/elsewhere"});
    ASSERT_TRUE(fs::exists(config));
    EXPECT_EQ(saved_favorites(), std::vector<std::string>{"/elsewhere"});
    // Files can be favorites too.
    action(row("f1.txt"), EntryAction::ToggleFavorite);
    EXPECT_EQ(app.config.favorites.back(), path_utf8(left_ / "f1.txt"));
}

TEST_F(InteractionsTest, ExtractHereCandidates) {
    make_archive(left_ / "a.zip", {{"x.txt", "x"}});
    make_archive(left_ / "a.b.7z", {{"x.txt", "x"}}, true);
    // The folder is named after the archive without its last extension, so a.zip gives "a" and
    // a.b.7z gives "a.b". If the name is taken, by a folder or by a plain file, the number goes up
    // from 2 until one is free. The root has no name to build on and gives nothing.
    EXPECT_EQ(extract_here_destination(left_ / "a.zip"), left_ / "a");
    fs::create_directories(left_ / "a");
    EXPECT_EQ(extract_here_destination(left_ / "a.zip"), left_ / "a (2)");
    write_file(left_ / "a (2)", "file in the way");
    EXPECT_EQ(extract_here_destination(left_ / "a.zip"), left_ / "a (3)");
    EXPECT_EQ(extract_here_destination(left_ / "a.b.7z"), left_ / "a.b");
    EXPECT_EQ(extract_here_destination(fs::path("/")), std::nullopt);

    reload(PaneSide::Left);
    // Another job holds the disk, so the extract stays queued: what the action itself makes
    // is seen before any worker could make the folder.
    zembops::Job holder;
    // The id comes from the queue's own counter, so that it cannot clash with that of the job
    // added by the action.
    holder.id = app.job_queue.next_job_id++;
    // left_ holds both the archive and its destination, so the keys overlap with those of the
    // extract, which must then wait.
    holder.disk_keys = zembops::disk_keys_of({left_});
    app.job_queue.jobs.push_back(std::move(holder));
    action(row("a.zip"), EntryAction::ExtractHere);
    ASSERT_EQ(app.job_queue.jobs.size(), 2u);
    const zembops::Job& job = app.job_queue.jobs[1];
    EXPECT_EQ(job.kind, zembops::JobKind::Extract);
    EXPECT_EQ(job.title, "Extract to " + path_utf8(left_ / "a (3)"));
    EXPECT_FALSE(zembops::has_journal_info(job.journal_info));
    EXPECT_FALSE(job.disk_keys.empty());
    ASSERT_TRUE(job.is_queued());
    EXPECT_FALSE(fs::exists(left_ / "a (3)"));  // nothing is created here
}

TEST_F(InteractionsTest, ExtractToUsesThePickedFolderOrNothing) {
    make_archive(left_ / "a.zip", {{"x.txt", "x"}});
    reload(PaneSide::Left);
    std::string asked_title;
    fs::path asked_start;
    // The picker answers at once, inside the action, so its captured title and folder can be read
    // as soon as the action returns.
    platform::set_folder_picker_for_tests([&](const std::string& title, const fs::path& start) {
        asked_title = title;
        asked_start = start;
        return platform::FolderPick{platform::FolderPick::Kind::Cancelled, {}, {}};
    });
    action(row("a.zip"), EntryAction::ExtractTo);
    EXPECT_EQ(asked_title, "Extract to");
    EXPECT_EQ(asked_start, left_);
    // Cancelling is an answer and not an error: neither a job nor an alert follows.
    EXPECT_TRUE(app.job_queue.jobs.empty());
    EXPECT_FALSE(app.dialog);
    platform::set_folder_picker_for_tests([&](const std::string&, const fs::path&) {
        return platform::FolderPick{platform::FolderPick::Kind::Picked, right_, {}};
    });
    ui_language_flag = 0;
    action(row("a.zip"), EntryAction::ExtractTo);
    ASSERT_EQ(app.job_queue.jobs.size(), 1u);
    // The picked folder is used as it is: no subfolder named after the archive is added, unlike
    // with "extract here".
    EXPECT_EQ(app.job_queue.jobs[0].title, "Extraire vers " + path_utf8(right_));
    platform::set_folder_picker_for_tests([&](const std::string&, const fs::path&) {
        return platform::FolderPick{platform::FolderPick::Kind::Failed, {}, "zenity: No such file or directory"};
    });
    action(row("a.zip"), EntryAction::ExtractTo);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message, "zenity: No such file or directory");
}

class VideoTest : public InteractionsTest {
protected:
    void SetUp() override {
        InteractionsTest::SetUp();
        bin_ = root_ / "bin";
        fs::create_directories(bin_);
        // PATH is replaced, not extended, so an ffmpeg installed in another folder of the
        // machine's PATH is not found. The tools are just those a test puts into bin_.
        test::set_env_var("PATH", path_utf8(bin_));
        write_file(left_ / "clip.MKV", "not a video");
        write_file(left_ / "second.mp4", "not a video");
        reload(PaneSide::Left);
    }
    // The tools are shell scripts, which need the execute bits to be run. As PATH holds bin_
    // alone, a body can use shell builtins or absolute paths such as /bin/cat.
    void tool(const char* name, const std::string& body) {
        write_file(bin_ / name, "#!/bin/sh\n" + body);
        fs::permissions(bin_ / name, fs::perms(0755));
    }
    fs::path bin_;
};

// ffmpeg is looked for first, so its alert comes while both are missing. Once it is there, the one
// about ffprobe appears. Neither attempt may use up a job id, which is why the counter is checked
// at the end.
TEST_F(VideoTest, MissingFfmpegOrFfprobeShowsItsAlertAndSpendsNothing) {
    action(row("clip.MKV"), EntryAction::CompressVideo);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title, "Video compression");
    EXPECT_EQ(alert()->message,
              std::string("ffmpeg not found (neither next to the executable nor on PATH). Install ffmpeg (") +
                  kFfmpegWebAddress + ") then try again.");
    ui_language_flag = 0;
    action(row("clip.MKV"), EntryAction::CompressVideo);
    EXPECT_EQ(alert()->message,
              std::string("ffmpeg introuvable (ni a cote de l'executable, ni dans le PATH). Installez ffmpeg (") +
                  kFfmpegWebAddress + ") puis reessayez.");
    tool("ffmpeg", "exit 0\n");
    action(row("clip.MKV"), EntryAction::CompressVideo);
    EXPECT_EQ(alert()->title, "Compression video");
    EXPECT_EQ(alert()->message,
              "ffprobe introuvable (ni a cote de l'executable, ni dans le PATH). Il est fourni avec ffmpeg.");
    ui_language_flag = 1;
    action(row("clip.MKV"), EntryAction::CompressVideo);
    EXPECT_EQ(alert()->message,
              "ffprobe not found (neither next to the executable nor on PATH). It ships alongside "
              "ffmpeg.");
    EXPECT_EQ(app.video_job_counter, 0u);
    EXPECT_TRUE(app.video_jobs.empty());
}

TEST_F(VideoTest, JobIsPreparedWithDefaultsAndReplacedWhileBeingSetUp) {
    // The list of acceleration methods has a header and no entries, and the script names no
    // encoder, so the detection below must come back empty.
    tool("ffmpeg", "echo 'Hardware acceleration methods:'\nexit 0\n");
    tool("ffprobe",
         "/bin/cat <<'J'\n{\"format\":{\"format_name\":\"matroska\",\"duration\":\"12.5\",\"size\":\"1000\"},"
         "\"streams\":[{\"codec_type\":\"video\",\"codec_name\":\"h264\",\"width\":1920,\"height\":1080,"
         "\"avg_frame_rate\":\"30000/1001\"},{\"codec_type\":\"audio\",\"codec_name\":\"aac\",\"channels\":2}]}\nJ\n");
    action(row("clip.MKV"), EntryAction::CompressVideo);
    EXPECT_FALSE(app.dialog);
    ASSERT_EQ(app.video_jobs.size(), 1u);
    VideoJob& job = app.video_jobs[0];
    EXPECT_EQ(job.id, 1u);
    EXPECT_EQ(job.input_path, left_ / "clip.MKV");
    EXPECT_EQ(job.output_path, left_ / "clip.MKV");
    EXPECT_EQ(job.ffmpeg_path, bin_ / "ffmpeg");
    EXPECT_EQ(job.ffprobe_path, bin_ / "ffprobe");
    // app.video_settings is still empty here, so the job starts from the defaults. Further down it
    // is set, and the next job takes its quality of 80.
    EXPECT_EQ(job.settings, VideoSettings{});
    EXPECT_FALSE(job.settings.audio_track);
    EXPECT_FALSE(job.settings.output_dir);
    EXPECT_EQ(job.settings.audio_mode.kind, AudioModeKind::Copy);
    EXPECT_EQ(job.settings.custom_width, 1920u);
    EXPECT_EQ(job.settings.quality, 60u);
    EXPECT_FALSE(job.settings.hevc);
    EXPECT_FALSE(job.settings.mkv);
    EXPECT_FALSE(job.settings.allow_upscale);
    EXPECT_TRUE(job.settings.hw_decode);
    EXPECT_EQ(job.settings.speed_preset, SpeedPreset::Balanced);
    EXPECT_EQ(job.settings.encoder, VideoEncoderChoice::Automatic);
    EXPECT_EQ(job.settings.resolution, ResolutionPreset::Unscaled);
    // The state stays at Preparing because this test does not run the step that would move the
    // answers from the channel into the job.
    EXPECT_EQ(job.state(), VideoJob::State::Preparing);
    // Both answers arrive on the preparation channel.
    bool media = false, encoders = false;
    test::poll_until([&] {
        VideoJobEvent ev;
        // At most one event is taken at each poll, and the two flags accept the answers in either
        // order, since probing and encoder detection are separate results.
        if (job.analysis_rx->try_recv(ev) == RecvStatus::Value) {
            if (auto* m = std::get_if<video_event::Probed>(&ev)) {
                media = true;
                EXPECT_EQ(m->media.format_name, "matroska");
                EXPECT_DOUBLE_EQ(m->media.duration, 12.5);
                EXPECT_EQ(m->media.width, 1920u);
                EXPECT_EQ(m->media.audio_tracks.size(), 1u);
            }
            if (auto* e = std::get_if<video_event::EncodersDetected>(&ev)) {
                encoders = true;
                EXPECT_TRUE(e->detection.usable_encoders.empty());
                EXPECT_FALSE(e->detection.hwaccel_auto);
            }
        }
        return media && encoders;
    });
    EXPECT_TRUE(media);
    EXPECT_TRUE(encoders);

    // A second video replaces the job being set up: same place, new id.
    app.video_settings = VideoSettings{};
    app.video_settings->quality = 80;
    action(row("second.mp4"), EntryAction::CompressVideo);
    ASSERT_EQ(app.video_jobs.size(), 1u);
    EXPECT_EQ(app.video_jobs[0].id, 2u);
    // The whole record is exchanged, not just its path: new input, new settings and a new id,
    // which keeps it apart from the job it replaces.
    EXPECT_EQ(app.video_jobs[0].input_path, left_ / "second.mp4");
    EXPECT_EQ(app.video_jobs[0].settings.quality, 80u);
    // A queued job is never replaced.
    app.video_jobs[0].queued = true;
    action(row("clip.MKV"), EntryAction::CompressVideo);
    ASSERT_EQ(app.video_jobs.size(), 2u);
    // With the first job queued there is none being set up, so this one is added behind it instead
    // of replacing it.
    EXPECT_EQ(app.video_jobs[1].id, 3u);
    // A failed analysis counts as being set up.
    app.video_jobs[1].probe_error = "bad";
    action(row("second.mp4"), EntryAction::CompressVideo);
    ASSERT_EQ(app.video_jobs.size(), 2u);
    // The job whose analysis failed gave up its place but not its number: ids go on from 3 to 4
    // and are not reused.
    EXPECT_EQ(app.video_jobs[1].id, 4u);
}

TEST(VideoJobRecord, LogKeepsFiveHundredLines) {
    VideoJob job;
    for (int i = 0; i < 501; ++i) push_video_log_line(job, std::to_string(i));
    EXPECT_EQ(job.log_lines.size(), 500u);
    EXPECT_EQ(job.log_lines.front(), "1");
    EXPECT_EQ(job.log_lines.back(), "500");
}

// Nothing is cleared between the steps, so each check shows which field wins when several are set:
// queued comes before a result, a result before a probe error, and with none of them the job is
// preparing. A failed analysis still counts as being set up, a finished job does not.
TEST(VideoJobRecord, StatesInTheirOrder) {
    VideoJob job;
    EXPECT_EQ(job.state(), VideoJob::State::Preparing);
    job.probe_error = "x";
    EXPECT_EQ(job.state(), VideoJob::State::AnalysisFailed);
    EXPECT_TRUE(job.being_set_up());
    job.result = VideoJobResult{true, "done"};
    EXPECT_EQ(job.state(), VideoJob::State::Finished);
    EXPECT_FALSE(job.being_set_up());
    job.queued = true;
    EXPECT_EQ(job.state(), VideoJob::State::Queued);
}

}  // namespace
}  // namespace tf::itest
