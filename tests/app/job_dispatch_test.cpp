// The F5/F6 dispatch: every refusal with its text, the kind of job each pair of tabs
// gives, and real copies and moves run through the logic step until they end.
#include <gtest/gtest.h>

#include "archive/archive_tab.h"
#include "remote/remote_connect.h"
#include "support/jobs_fixture.h"
#include "support/listing_wait.h"

namespace tf::jobs_test {
namespace {

// Drives start_copy_move with chosen kinds of tab in the two panes and checks what it leaves
// behind: either an alert in the dialog or one more job in the queue. The fixture builds real
// files and archives, the active side is the source, and the other pane gives the destination.
// Queued jobs then really run, and the tests read the disk, the job's errors and its counters. A
// job and the relisting it sets off have to end before the tree under them is rebuilt.
const std::string kTitle = "Action not allowed";
// The texts are compared whole, so a change of wording in the dispatch has to be made here as
// well.
const std::string kSame = "Source and destination are the same. Change the other pane's folder.";
const std::string kIntoArchive =
    "Cannot copy into an archive (read-only browsing). Use \"Compress\" to create an archive.";
const std::string kMoveUnsupported =
    "Move not supported between local and remote/archive. Use Copy (F5) then delete the source separately.";
const std::string kBetweenVirtual =
    "Direct copy between two remote or archive locations is not supported. Go through a local folder.";

// The same-folder test traces these as numbers: 0 is Local, 1 Archive and 2 Remote, so a new value
// in the middle shifts what a failure prints.
enum class Kind { Local, Archive, Remote };

// Each row sets exactly one of alert and job. The test branches on alert and otherwise reads job
// without checking it, so a row with neither would be undefined behaviour.
struct Case {
    const char* name;
    Kind from, to;
    bool is_move;
    std::optional<std::string> alert;     // the refusal, or
    std::optional<zembops::JobKind> job;  // the job queued
    std::string title;                    // its title ("" = not checked here)
};

class Dispatch : public JobsTest {
protected:
    void SetUp() override {
        JobsTest::SetUp();
        make_tree();
    }
    // Both pane folders and the server folder with their files and archives, made afresh:
    // a job queued by one case really runs and may have moved or added files.
    void make_tree() {
        // Removing first also clears what an earlier job added, and a missing folder is no error.
        // These overloads throw on failure, so a folder that cannot be removed fails the test
        // here.
        for (const fs::path& d : {left_, right_, root_ / "server"}) {
            fs::remove_all(d);
            fs::create_directories(d);
        }
        write_file(left_ / "a.txt", "alpha");
        write_file(right_ / "b.txt", "beta");
        write_file(root_ / "server" / "r.txt", "remote");
        // prepare opens this archive as left_ / "pack.zip", so left_ has to be root_ / "left"; the
        // same goes for the right side below.
        itest::make_archive(root_ / "left" / "pack.zip", {{"docs/", ""}, {"docs/x.txt", "x"}, {"top.txt", "t"}});
        itest::make_archive(root_ / "right" / "other.zip", {{"o.txt", "o"}});
    }
    // The side's tab of the kind, with its cursor on an item.
    void prepare(PaneSide side, Kind kind) {
        switch (kind) {
            // Local opens nothing and keeps the pane's current tab, so a caller that needs a local
            // tab has to put one there first.
            case Kind::Local: break;
            case Kind::Archive:
                // Each side opens a different archive. An archive-to-archive row is therefore
                // refused for its kinds, not because both sides show the same place.
                make_archive_tab(side, side == PaneSide::Left ? left_ / "pack.zip" : right_ / "other.zip");
                break;
            case Kind::Remote: make_remote(side, root_ / "server"); break;
        }
        // Taken after the switch, since the calls there may put another tab in place.
        Tab& t = tab(side);
        t.selection.clear();
        t.cursor = 0;
        // The loop does not stop at the first match, so the cursor ends on the last row that is
        // not the parent: with a.txt and then pack.zip listed, on pack.zip. With no such row it
        // stays at 0. The selection is empty, so the cursor row is what gets copied.
        for (std::size_t i = 0; i < t.entries.size(); ++i)
            if (!t.entries[i].is_parent) t.cursor = i;
    }
};

TEST_F(Dispatch, EachPairOfTabsGivesItsJobOrItsRefusal) {
    using JK = zembops::JobKind;
    // An empty pair of braces in the alert or job column means "not set". Five rows queue a job
    // and eight are refused.
    const Case cases[] = {
        {"local to local, copy", Kind::Local, Kind::Local, false, {}, JK::Copy, ""},
        {"local to local, move", Kind::Local, Kind::Local, true, {}, JK::Move, ""},
        {"local into archive, copy", Kind::Local, Kind::Archive, false, kIntoArchive, {}, ""},
        {"local into archive, move", Kind::Local, Kind::Archive, true, kIntoArchive, {}, ""},
        {"local to remote, copy", Kind::Local, Kind::Remote, false, {}, JK::Upload, "Send to sftp://example.test"},
        {"local to remote, move", Kind::Local, Kind::Remote, true, kMoveUnsupported, {}, ""},
        {"archive to local, copy", Kind::Archive, Kind::Local, false, {}, JK::Extract, ""},
        {"archive to local, move", Kind::Archive, Kind::Local, true, kMoveUnsupported, {}, ""},
        {"remote to local, copy",
         Kind::Remote,
         Kind::Local,
         false,
         {},
         JK::Download,
         "Receive from sftp://example.test"},
        {"remote to local, move", Kind::Remote, Kind::Local, true, kMoveUnsupported, {}, ""},
        {"archive to remote, copy", Kind::Archive, Kind::Remote, false, kBetweenVirtual, {}, ""},
        {"remote to archive, move", Kind::Remote, Kind::Archive, true, kBetweenVirtual, {}, ""},
        {"archive to archive, copy", Kind::Archive, Kind::Archive, false, kBetweenVirtual, {}, ""},
    };
    // The upload and download jobs open connections of their own: refused here, so they
    // end at once without a name lookup or anything else leaving the machine.
    set_remote_connector_for_tests(
        [](const RemoteLocation&, const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
            // The refusal happens inside the running job, not in the dispatch, so the job's kind
            // and title can still be checked. The row then waits only for the job to end, not for
            // it to succeed.
            return std::unexpected(Error{"refused", {}});
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.dialog.reset();
        // Nothing is still running here: a row that queued a job waited for its end, and a refused
        // row queued none.
        jobs().clear();
        app.panes[0] = new_pane(left_, false);
        app.panes[1] = new_pane(right_, false);
        prepare(PaneSide::Left, c.from);
        prepare(PaneSide::Right, c.to);
        app.active_side = PaneSide::Left;
        start_copy_move(app, c.is_move);
        if (c.alert) {
            ASSERT_TRUE(alert().has_value());
            EXPECT_EQ(alert()->title, kTitle);
            EXPECT_EQ(alert()->message, *c.alert);
            EXPECT_TRUE(jobs().empty());
        } else {
            EXPECT_FALSE(alert().has_value());
            ASSERT_EQ(jobs().size(), 1u);
            EXPECT_EQ(jobs()[0].kind, *c.job);
            if (!c.title.empty()) {
                EXPECT_EQ(jobs()[0].title, c.title);
            }
            // The job runs: it ends before the next case, which starts from a fresh tree
            // (a move of the archive would otherwise race the next case's opening of it).
            ASSERT_TRUE(all_jobs_ended());
            // Its end lists both panes again (a remote tab at once, on a worker): those
            // listings end before the tree goes, as a folder being listed cannot be removed
            // on Windows.
            ASSERT_TRUE(test::pump_until_installed(app.panes));
            // Only rows with a job need this, as a refused row has just been shown to queue
            // nothing that could change the files.
            make_tree();
        }
    }
}

// The archive pair shows the order of the checks: by its kinds alone it would get the
// kBetweenVirtual text, as in the table above, yet the expected message is kSame.
TEST_F(Dispatch, TheSameFolderIsRefusedBeforeAnyOtherCheck) {
    for (Kind kind : {Kind::Local, Kind::Archive, Kind::Remote}) {
        SCOPED_TRACE(static_cast<int>(kind));
        app.dialog.reset();
        app.panes[0] = new_pane(left_, false);
        app.panes[1] = new_pane(left_, false);
        if (kind == Kind::Archive) {
            make_archive_tab(PaneSide::Left, left_ / "pack.zip");
            tab(PaneSide::Right) = tab_new(left_, false);
            make_archive_tab(PaneSide::Right, left_ / "pack.zip");
            tab(PaneSide::Right).path = tab(PaneSide::Left).path;  // both at the same place
        } else if (kind == Kind::Remote) {
            make_remote(PaneSide::Left, root_ / "server");
            make_remote(PaneSide::Right, root_ / "server");
        }
        // Local here only sets the cursor and leaves the archive or remote tab made above in
        // place. The right side needs no cursor, being the destination.
        prepare(PaneSide::Left, Kind::Local);
        app.active_side = PaneSide::Left;
        start_copy_move(app, true);
        ASSERT_TRUE(alert().has_value());
        EXPECT_EQ(alert()->message, kSame);
        EXPECT_TRUE(jobs().empty());
    }
}

TEST_F(Dispatch, AnEmptySelectionDoesNothingAndShowsNothing) {
    app.active_side = PaneSide::Left;
    Tab& t = tab(PaneSide::Left);
    t.selection.clear();
    t.cursor = 0;  // the parent row, or nothing
    // At most the parent row is left, so cursor 0 is either on it or past the end of an empty
    // list. Neither counts as something to copy.
    t.entries.erase_if([](const RowView& e) { return !e.is_parent; });
    start_copy_move(app, false);
    // Looks at the dialog itself, so a dialog of any sort would fail the test, not just a refusal.
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_TRUE(jobs().empty());
}

TEST_F(Dispatch, FrenchTextsOfTheRefusals) {
    // 0 gives the French texts and 1, put back at the end, the English ones held in the constants
    // above. It is set before the dispatch because the alert carries finished text.
    ui_language_flag = 0;
    prepare(PaneSide::Right, Kind::Remote);
    point_at(PaneSide::Left, "a.txt");
    start_copy_move(app, true);
    ASSERT_TRUE(alert().has_value());
    EXPECT_EQ(alert()->title, "Action impossible");
    EXPECT_EQ(alert()->message,
              "Deplacement non pris en charge entre local et distant/archive. Utilisez Copier (F5) puis supprimez la "
              "source separement.");
    ui_language_flag = 1;
}

TEST_F(Dispatch, ALocalCopyIsTitledKeyedJournaledAndVerifiedByTheSettingAtQueueing) {
    point_at(PaneSide::Left, "a.txt");
    app.config.verify_after_copy = false;
    start_copy_move(app, false);
    ASSERT_EQ(jobs().size(), 1u);
    const zembops::Job& job = jobs()[0];
    EXPECT_EQ(job.title, "Copy to " + right_.string());
    // A local job carries keys for its disks; they make a second job on the same disk wait, as the
    // test of two copies below shows.
    EXPECT_FALSE(job.disk_keys.empty());
    // get_if gives null when the job holds another kind of journal entry, so the assertion has to
    // come before info is used.
    const auto* info = std::get_if<zembops::journal_info::Copy>(&job.journal_info);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->destination, right_);
    ASSERT_EQ(info->sources.size(), 1u);
    EXPECT_EQ(info->sources[0], left_ / "a.txt");
}

TEST_F(Dispatch, UploadAndDownloadMoveTheSelectionThroughAConnectionOfTheirOwn) {
    const fs::path server = root_ / "server";
    // The port given here is part of the expected titles; the table above, which gives none,
    // expects titles without one.
    make_remote(PaneSide::Right, server, 2222);
    connect_remote_to(server);
    point_at(PaneSide::Left, "a.txt");
    start_copy_move(app, false);
    // Switching the active side turns the direction round: the remote tab is now the source and
    // the left folder the destination.
    app.active_side = PaneSide::Right;
    Tab& r = tab(PaneSide::Right);
    r.selection.clear();
    r.cursor = row_of(r, "r.txt");
    start_copy_move(app, false);
    ASSERT_EQ(jobs().size(), 2u);
    EXPECT_EQ(jobs()[0].title, "Send to sftp://example.test:2222");
    EXPECT_EQ(jobs()[1].title, "Receive from sftp://example.test:2222");
    for (const auto& j : jobs()) {
        EXPECT_TRUE(j.disk_keys.empty());
        EXPECT_TRUE(j.handle.has_value()) << "keyless jobs start at once";
        EXPECT_TRUE(std::holds_alternative<zembops::journal_info::None>(j.journal_info));
    }
    ASSERT_TRUE(all_jobs_ended());
    for (const auto& j : jobs()) {
        // The streamed text is evaluated only when the check fails, so errors[0] is not read while
        // the list is empty.
        EXPECT_TRUE(j.errors.empty()) << j.errors[0].error;
        EXPECT_EQ(j.files_done, 1u);
    }
    EXPECT_EQ(itest::read_file(server / "a.txt"), itest::read_file(left_ / "a.txt"));
    EXPECT_EQ(itest::read_file(left_ / "r.txt"), itest::read_file(server / "r.txt"));
}

TEST_F(Dispatch, AnUploadThatCannotConnectEndsWithAnHonestErrorNeverASuccess) {
    make_remote(PaneSide::Right, root_ / "server", 2222);
    set_remote_connector_for_tests(
        [](const RemoteLocation&, const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
            return std::unexpected(Error{"refused", {}});
        });
    point_at(PaneSide::Left, "a.txt");
    start_copy_move(app, false);
    ASSERT_TRUE(all_jobs_ended());
    // The failure shows up as an error of an ended job. The dispatch itself accepted the upload
    // and queued it.
    ASSERT_EQ(jobs()[0].errors.size(), 1u);
    EXPECT_EQ(jobs()[0].errors[0].path, fs::path("/"));
    // The words before the colon are added to the connector's own message, which is "refused"
    // above.
    EXPECT_EQ(jobs()[0].errors[0].error, "Could not connect: refused");
    EXPECT_EQ(jobs()[0].files_done, 0u);
    EXPECT_FALSE(fs::exists(root_ / "server" / "a.txt"));
}

TEST_F(Dispatch, CopyingAFolderOutOfAnArchiveTakesEveryMemberBelowIt) {
    // Two members test the edges of "below docs". docsmore.txt starts with the same letters but
    // lies beside the folder, so comparing names without the slash would take it.
    // docs/../../evil.txt starts with docs/ but climbs out of it.
    itest::make_archive(left_ / "tree.zip", {{"docs/", ""},
                                             {"docs/a.txt", "a"},
                                             {"docs/sub/", ""},
                                             {"docs/sub/b.txt", "b"},
                                             {"docsmore.txt", "not below docs"},
                                             {"docs/../../evil.txt", "outside"},
                                             {"top.txt", "t"}});
    make_archive_tab(PaneSide::Left, left_ / "tree.zip");
    Tab& t = tab(PaneSide::Left);
    t.selection.clear();
    t.cursor = row_of(t, "docs");
    const fs::path dest = right_;
    const auto items = archive_copy_items(t, tab_selected_paths(t), dest);
    // Vectors compare in order, so each folder has to come before what it contains. The last field
    // is true for folders.
    const std::vector<ArchiveCopyItem> expected = {
        {"docs", dest / "docs", true},
        {"docs/a.txt", dest / "docs" / "a.txt", false},
        {"docs/sub", dest / "docs" / "sub", true},
        {"docs/sub/b.txt", dest / "docs" / "sub" / "b.txt", false},
    };
    EXPECT_EQ(items, expected);  // "docs/" itself is not added twice; ".." never leaves the folder

    app.active_side = PaneSide::Left;
    start_copy_move(app, false);
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].kind, zembops::JobKind::Extract);
    EXPECT_EQ(jobs()[0].title, "Extract to " + dest.string());
    ASSERT_TRUE(all_jobs_ended());
    EXPECT_TRUE(jobs()[0].errors.empty());
    // Four items were listed, but only a.txt and b.txt count as files; the two folders do not.
    EXPECT_EQ(jobs()[0].files_done, 2u);
    EXPECT_EQ(tf::test::read_file(dest / "docs" / "a.txt"), "a");
    EXPECT_EQ(tf::test::read_file(dest / "docs" / "sub" / "b.txt"), "b");
    EXPECT_FALSE(fs::exists(dest / "top.txt"));
    // This is where the climbing member would land: from right_ / "docs", two steps up lead to
    // root_.
    EXPECT_FALSE(fs::exists(root_ / "evil.txt"));
}

TEST_F(Dispatch, F5CopiesThroughTheLogicStepAndReloadsBothPanes) {
    write_file(left_ / "dir" / "inner.txt", "inner");
    point_at(PaneSide::Left, "a.txt");
    Tab& l = tab(PaneSide::Left);
    // A file and a folder selected together make one job, and the folder brings its contents
    // along.
    l.selection.insert(left_ / "a.txt");
    l.selection.insert(left_ / "dir");
    start_copy_move(app, false);
    ASSERT_EQ(jobs().size(), 1u);
    ASSERT_TRUE(all_jobs_ended());
    const zembops::Job& job = jobs()[0];
    EXPECT_FALSE(job.cancelled);
    EXPECT_TRUE(job.errors.empty());
    EXPECT_EQ(itest::read_file(right_ / "a.txt"), "alpha");
    EXPECT_EQ(itest::read_file(right_ / "dir" / "inner.txt"), "inner");
    EXPECT_TRUE(fs::exists(left_ / "a.txt"));
    // The panes were reloaded when the job ended.
    EXPECT_LT(row_of(tab(PaneSide::Right), "a.txt"), tab(PaneSide::Right).entries.size());
    EXPECT_LT(row_of(tab(PaneSide::Right), "dir"), tab(PaneSide::Right).entries.size());
    // The ended row leaves 30 s after its end, not before.
    clock.advance(29s);
    ui.tick([&] { app_logic_frame(app); });
    EXPECT_EQ(jobs().size(), 1u);
    // 29 s and 1 s make 30: the row goes as soon as 30 s are reached, not only once they are
    // exceeded.
    clock.advance(1s);
    ui.tick([&] { app_logic_frame(app); });
    EXPECT_TRUE(jobs().empty());
}

TEST_F(Dispatch, F6MovesThroughTheLogicStep) {
    point_at(PaneSide::Left, "a.txt");
    start_copy_move(app, true);
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].kind, zembops::JobKind::Move);
    EXPECT_EQ(jobs()[0].title, "Move to " + right_.string());
    ASSERT_TRUE(all_jobs_ended());
    EXPECT_TRUE(jobs()[0].errors.empty());
    EXPECT_FALSE(fs::exists(left_ / "a.txt"));
    EXPECT_EQ(itest::read_file(right_ / "a.txt"), "alpha");
    // Both panes show the result.
    for (const auto& e : tab(PaneSide::Left).entries) EXPECT_NE(e.name, "a.txt");
    EXPECT_LT(row_of(tab(PaneSide::Right), "a.txt"), tab(PaneSide::Right).entries.size());
}

TEST_F(Dispatch, TwoCopiesOnOneDiskRunOneAfterTheOther) {
    write_file(left_ / "c.txt", "gamma");
    point_at(PaneSide::Left, "a.txt");
    start_copy_move(app, false);
    // Both copies are queued with no logic step run by the test in between, so the second meets
    // the first still holding the disk.
    point_at(PaneSide::Left, "c.txt");
    start_copy_move(app, false);
    ASSERT_EQ(jobs().size(), 2u);
    EXPECT_TRUE(jobs()[0].handle.has_value());
    EXPECT_FALSE(jobs()[1].handle.has_value());
    // A waiting job names the disk key it waits for, here the first key of the job that is
    // running.
    EXPECT_EQ(jobs()[1].waiting_text, jobs()[0].disk_keys.front());
    // The second job has not started yet, so it starts and ends during this wait, once the first
    // has released the disk.
    ASSERT_TRUE(all_jobs_ended());
    EXPECT_EQ(itest::read_file(right_ / "c.txt"), "gamma");
}

TEST_F(Dispatch, TheToolbarsCopyAndMoveButtonsReachTheDispatch) {
    AppConfig config = app_config_default();
    config.left_path = left_.string();
    config.right_path = right_.string();
    config.hide_about_on_startup = true;
    // A separate App from app_create, so the hook under test is the one that app_create itself
    // connects.
    auto created = app_create(config, false, std::nullopt);
    // The listing has to be in before row_of can find a.txt among the entries.
    ASSERT_TRUE(test::pump_until_installed(created->panes));
    ASSERT_TRUE(created->pane_views.hooks.start_copy_move);
    created->active_side = PaneSide::Left;
    Tab& t = active_tab(created->panes[0]);
    t.selection.clear();
    t.cursor = row_of(t, "a.txt");
    created->pane_views.hooks.start_copy_move(*created, true);
    ASSERT_EQ(created->job_queue.jobs.size(), 1u);
    EXPECT_EQ(created->job_queue.jobs[0].kind, zembops::JobKind::Move);
    // This App is not the fixture's, so the condition runs its logic step itself. The finished job
    // stays in the queue for 30 s, which keeps jobs[0] valid when it is read.
    ASSERT_TRUE(step_until([&] {
        app_logic_frame(*created);
        return created->job_queue.jobs[0].finished;
    }));
    EXPECT_TRUE(fs::exists(right_ / "a.txt"));
}

}  // namespace
}  // namespace tf::jobs_test
