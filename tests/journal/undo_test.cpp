// Undo of every kind of journal entry on real files, through the App: the synchronous
// undos with their checks, the move back and the restore as real queued jobs.
#include <gtest/gtest.h>

#include "app/job_dispatch.h"
#include "support/journal_fixture.h"

namespace tf::jtest {
namespace {

// Adds nothing to JournalTest; it gives these tests their own suite name. They work on the
// fixture's app, whose journal, job queue and status message are what the checks read, and on its
// two folders left_ and right_.
class Undo : public JournalTest {};

TEST_F(Undo, ARenameIsTakenBackThenNothingIsLeftToUndo) {
    write(left_ / "a.txt", "A");
    apply_dialog_result(app, action::Rename{left_ / "a.txt", "b.txt", PaneSide::Left});
    ASSERT_TRUE(fs::exists(left_ / "b.txt"));
    undo_last(app);
    EXPECT_EQ(status_text(), "Operation undone.");
    EXPECT_EQ(itest::read_file(left_ / "a.txt"), "A");
    EXPECT_FALSE(fs::exists(left_ / "b.txt"));
    EXPECT_TRUE(last_entry().undone);
    // row_of fails fatally when the name has no row, so the macro turns a listing that was not
    // refreshed into an ordinary failure.
    EXPECT_NO_FATAL_FAILURE(row_of(left_tab(), "a.txt"));  // the listing was reloaded
    // Clears the first message, so that the next one can only come from the second undo.
    app.status_message.reset();
    undo_last(app);
    EXPECT_EQ(status_text(), "Nothing to undo.");
    ui_language_flag = 0;
    undo_last(app);
    EXPECT_EQ(status_text(), "Rien a annuler.");
}

TEST_F(Undo, UndoLastSkipsUndoneEntriesAndStopsAtTheNewestOpenOne) {
    apply_dialog_result(app, action::NewFolder{"one", PaneSide::Left});
    apply_dialog_result(app, action::NewFolder{"two", PaneSide::Left});
    // Each call takes the newest entry not yet undone: two goes first, and the next call passes
    // over it to one.
    undo_last(app);
    EXPECT_FALSE(fs::exists(left_ / "two"));
    EXPECT_TRUE(fs::exists(left_ / "one"));
    undo_last(app);
    EXPECT_FALSE(fs::exists(left_ / "one"));
    // A copy newest: its refusal, and older entries are not reached.
    apply_dialog_result(app, action::NewFolder{"three", PaneSide::Left});
    // A copy journaled directly, without running a job. It is open but has nothing to undo, so
    // undo_last stops at it with a refusal; going on to three would take back something that was
    // not the latest operation.
    journal_record_finished_job(
        app.journal, {zembops::FinishedJobRecord{zembops::journal_info::Copy{{left_ / "x"}, right_}, 1, {}, true}});
    undo_last(app);
    EXPECT_EQ(status_text(), "Cannot undo: nothing to undo.");
    EXPECT_TRUE(fs::exists(left_ / "three"));
    EXPECT_FALSE(last_entry().undone);
}

// The synchronous refusals: the disk no longer matches the entry (a new folder that became
// a link: undo_linux_test).
TEST_F(Undo, SynchronousChecksRefuseAndLeaveTheEntryForALaterTry) {
    // A case runs operation, then change, then an undo that must be refused with the text in
    // refusal. fix, when there is one, restores the state the undo needs, and the same entry is
    // tried again. The cases share one app and one folder, hence the different names in each.
    struct Case {
        std::string name;
        std::function<void()> operation;  // done through the dialogs
        std::function<void()> change;     // what happened on disk since
        std::string refusal;
        std::function<void()> fix;  // after which the undo succeeds (none: it stays refused)
    };
    const fs::path L = left_;
    std::vector<Case> cases = {
        {"rename, old name back",
         [&] {
             write(L / "r1", "x");
             apply_dialog_result(app, action::Rename{L / "r1", "r2", PaneSide::Left});
         },
         [&] { write(L / "r1", "new"); },
         "Cannot undo: \"" + (L / "r1").string() + "\" already exists: undo refused to avoid overwriting it",
         [&] { fs::remove(L / "r1"); }},
        {"rename, new name gone",
         [&] {
             write(L / "g1", "x");
             apply_dialog_result(app, action::Rename{L / "g1", "g2", PaneSide::Left});
         },
         [&] { fs::rename(L / "g2", L / "g3"); },
         "Cannot undo: \"" + (L / "g2").string() + "\" no longer exists: undo not possible",
         [&] { fs::rename(L / "g3", L / "g2"); }},
        {"new folder, not empty",
         [&] {
             apply_dialog_result(app, action::NewFolder{"nf", PaneSide::Left});
         },
         [&] { write(L / "nf/inside", "x"); },
         "Cannot undo: \"" + (L / "nf").string() + "\" is no longer empty (items were added since): undo refused",
         [&] { fs::remove(L / "nf/inside"); }},
        {"new folder, now a file",
         [&] {
             apply_dialog_result(app, action::NewFolder{"nd", PaneSide::Left});
         },
         [&] {
             // Puts an empty file under the folder's old name: the undo has to look at the type,
             // since removing by name alone would delete something else.
             fs::remove(L / "nd");
             write(L / "nd", "");
         },
         "Cannot undo: \"" + (L / "nd").string() + "\" is no longer a folder: undo refused", nullptr},
        {"new folder, gone",
         [&] {
             apply_dialog_result(app, action::NewFolder{"ng", PaneSide::Left});
         },
         [&] { fs::remove(L / "ng"); },
         "Cannot undo: \"" + (L / "ng").string() + "\" no longer exists: undo not possible", nullptr},
        {"new file, written to",
         [&] {
             // The file is created empty, and the fix empties it again. The undo then passes
             // although the file was written twice since, so the check must be on what the file
             // holds and not on its write time.
             apply_dialog_result(app, action::NewFile{"f.txt", PaneSide::Left, false});
         },
         [&] { write(L / "f.txt", "text"); },
         "Cannot undo: \"" + (L / "f.txt").string() + "\" was modified since it was created: undo refused",
         [&] { write(L / "f.txt", ""); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.operation();
        ASSERT_FALSE(alert()) << alert()->message;
        // Read before the change, while the operation just done is the newest entry; both undo
        // requests then aim at this entry by id.
        const std::uint64_t id = last_entry().id;
        c.change();
        undo_journal_entry(app, id);
        EXPECT_EQ(status_text(), c.refusal);
        EXPECT_FALSE(last_entry().undone);
        // An empty std::function is false: the two cases without a fix leave their entry open for
        // good.
        if (!c.fix) continue;
        c.fix();
        undo_journal_entry(app, id);
        EXPECT_EQ(status_text(), "Operation undone.");
        EXPECT_TRUE(last_entry().undone);
    }
    EXPECT_FALSE(fs::exists(L / "nf"));
    EXPECT_FALSE(fs::exists(L / "f.txt"));
    // The content is x and not new: the fix removed the file that blocked the old name, and the
    // undo brought the original back from r2.
    EXPECT_EQ(itest::read_file(L / "r1"), "x");
    EXPECT_EQ(itest::read_file(L / "g1"), "x");
}

TEST_F(Undo, UnknownAndUndoneEntriesDoNothingAtAll) {
    apply_dialog_result(app, action::NewFolder{"n", PaneSide::Left});
    // No entry has the id 99; the request is ignored without even a message.
    undo_journal_entry(app, 99);
    EXPECT_FALSE(app.status_message);
    undo_journal_entry(app, last_entry().id);
    app.status_message.reset();
    // The undone entry's path exists again as an empty folder, just what an undo of a new folder
    // would remove. The undone mark is what keeps it.
    apply_dialog_result(app, action::NewFolder{"n", PaneSide::Left});  // the same name again
    undo_journal_entry(app, app.journal.entries.front().id);
    EXPECT_FALSE(app.status_message);
    EXPECT_TRUE(fs::exists(left_ / "n"));
}

TEST_F(Undo, StatusRefusalsCarryTheirReason) {
    namespace ji = zembops::journal_info;
    // The records are journaled without a job, and x never exists: a move with errors and a
    // permanent deletion are refused for their status, not for what is on the disk.
    journal_record_finished_job(app.journal,
                                {zembops::FinishedJobRecord{ji::Move{{left_ / "x"}, right_, {}}, 1, {}, false},
                                 zembops::FinishedJobRecord{ji::Delete{true, {left_ / "x"}}, 1, {}, true}});
    undo_journal_entry(app, app.journal.entries[0].id);
    EXPECT_EQ(status_text(), "Cannot undo: errors occurred.");
    undo_journal_entry(app, app.journal.entries[1].id);
    EXPECT_EQ(status_text(), "Cannot undo: irreversible.");
    // The entry dates from the English part, yet its refusal is French: labels are fixed when
    // made, refusals are worded when given.
    ui_language_flag = 0;
    undo_journal_entry(app, app.journal.entries[0].id);
    EXPECT_EQ(status_text(), "Annulation impossible : des erreurs sont survenues.");
    EXPECT_TRUE(app.job_queue.jobs.empty());
}

TEST_F(Undo, ABatchRenameSwapIsTakenBackThroughTemporaryNames) {
    write(left_ / "a", "A");
    write(left_ / "b", "B");
    write(left_ / "c", "C");
    // a and b exchange names while c takes a free one, so the undo meets both occupied and free
    // old names in one batch.
    apply_dialog_result(
        app, action::BatchRename{{{left_ / "a", "b"}, {left_ / "b", "a"}, {left_ / "c", "d"}}, PaneSide::Left});
    ASSERT_FALSE(alert());
    ASSERT_EQ(itest::read_file(left_ / "a"), "B");
    undo_last(app);
    EXPECT_EQ(status_text(), "Operation undone.");
    EXPECT_EQ(itest::read_file(left_ / "a"), "A");
    EXPECT_EQ(itest::read_file(left_ / "b"), "B");
    EXPECT_EQ(itest::read_file(left_ / "c"), "C");
    EXPECT_FALSE(fs::exists(left_ / "d"));
    for (const auto& e : fs::directory_iterator(left_))
        EXPECT_FALSE(e.path().filename().string().starts_with(".tarnwick"));
}

TEST_F(Undo, ABatchRenameUndoRefusesAnOccupiedOldNameAndAGoneNewName) {
    write(left_ / "a", "A");
    write(left_ / "b", "B");
    apply_dialog_result(app, action::BatchRename{{{left_ / "a", "x"}, {left_ / "b", "y"}}, PaneSide::Left});
    write(left_ / "b", "new b");
    // x could still go back to a, but the checks cover the whole batch before the first rename, so
    // one occupied old name leaves x and y both in place.
    undo_last(app);
    EXPECT_EQ(status_text(), "Cannot undo: \"" + (left_ / "b").string() + "\" already exists: undo refused");
    EXPECT_TRUE(fs::exists(left_ / "x"));  // nothing was renamed
    fs::remove(left_ / "b");
    fs::remove(left_ / "y");
    undo_last(app);
    EXPECT_EQ(status_text(), "Cannot undo: \"" + (left_ / "y").string() + "\" no longer exists: undo not possible");
    EXPECT_TRUE(fs::exists(left_ / "x"));
    EXPECT_FALSE(last_entry().undone);
}

TEST_F(Undo, ABatchRenameUndoThatFailsPutsItsItemsBackUnderTheirNewNames) {
    write(left_ / "a", "A");
    write(left_ / "b", "B");
    apply_dialog_result(app, action::BatchRename{{{left_ / "a", "x"}, {left_ / "b", "y"}}, PaneSide::Left});
    // The second temporary name is taken: step one fails at the second pair.
    fs::create_directory(left_ / ".tarnwickfiler_undo_tmp_1");
    write(left_ / ".tarnwickfiler_undo_tmp_1/keep", "k");
    undo_last(app);
    // Compared by its start, because what follows is the reason the rename failed, whose wording
    // can vary with the system.
    EXPECT_TRUE(status_text().starts_with("Cannot undo: " + (left_ / "y").string() + " : ")) << status_text();
    EXPECT_EQ(itest::read_file(left_ / "x"), "A");  // back from its temporary name
    EXPECT_EQ(itest::read_file(left_ / "y"), "B");
    EXPECT_FALSE(fs::exists(left_ / ".tarnwickfiler_undo_tmp_0"));
    EXPECT_EQ(itest::read_file(left_ / ".tarnwickfiler_undo_tmp_1/keep"), "k");
    EXPECT_FALSE(last_entry().undone);
}

TEST_F(Undo, AMoveGoesBackAsAQueuedJobAndIsNotJournaledItself) {
    write(left_ / "d/a", "A");
    write(left_ / "d/s/b", "B");
    write(left_ / "f", "F");
    // true asks for a move. Two items are selected, but they hold three files, the number the
    // label shows.
    enqueue_copy_move_job(app, true, {left_ / "d", left_ / "f"}, right_);
    ASSERT_TRUE(run_jobs());
    ASSERT_EQ(app.journal.entries.size(), 1u);
    EXPECT_EQ(last_entry().label, "Move \u00b7 3 element(s)");  // files, not the items selected
    ASSERT_EQ(last_entry().status, JournalStatus::Undoable);
    undo_last(app);
    EXPECT_EQ(status_text(), "Move undone.");
    // The entry counts as undone as soon as the move back is queued, before a file has moved; that
    // is also what makes the second request below do nothing.
    EXPECT_TRUE(last_entry().undone);
    ASSERT_EQ(app.job_queue.jobs.size(), 2u);
    EXPECT_EQ(app.job_queue.jobs.back().title, "Undo the move to " + left_.string());
    ASSERT_TRUE(run_jobs());
    EXPECT_EQ(itest::read_file(left_ / "d/a"), "A");
    EXPECT_EQ(itest::read_file(left_ / "d/s/b"), "B");
    EXPECT_EQ(itest::read_file(left_ / "f"), "F");
    EXPECT_TRUE(fs::is_empty(right_));
    EXPECT_EQ(app.journal.entries.size(), 1u);  // the move back leaves no entry
    undo_journal_entry(app, last_entry().id);   // a second request does nothing
    EXPECT_EQ(app.job_queue.jobs.size(), 2u);
}

TEST_F(Undo, AMoveFromSeveralFoldersGoesBackToEachItemsOwnFolder) {
    write(left_ / "one/x", "X");
    write(left_ / "two/y", "Y");
    // Both files land side by side in right_, so where each came from survives in the recorded
    // pairs; one common target folder would put y in one.
    enqueue_copy_move_job(app, true, {left_ / "one/x", left_ / "two/y"}, right_);
    ASSERT_TRUE(run_jobs());
    undo_last(app);
    ASSERT_TRUE(run_jobs());
    EXPECT_EQ(itest::read_file(left_ / "one/x"), "X");
    EXPECT_EQ(itest::read_file(left_ / "two/y"), "Y");
    EXPECT_FALSE(fs::exists(left_ / "one/y"));
    EXPECT_TRUE(fs::is_empty(right_));
}

TEST_F(Undo, AMergedMoveWithASkipTakesBackOnlyWhatMoved) {
    write(left_ / "d/new", "N");
    write(left_ / "d/sub/deep", "D");
    write(left_ / "d/clash", "source clash");
    write(right_ / "d/clash", "destination clash");
    write(right_ / "d/was_there", "W");
    enqueue_copy_move_job(app, true, {left_ / "d"}, right_);
    // d exists on both sides, so the move merges it, and clash is the one conflict. Skipping
    // leaves it in left_ and, as the status below shows, does not count as an error.
    ASSERT_TRUE(answer_next_conflict(zembops::ctl::Skip{}));
    ASSERT_TRUE(run_jobs());
    ASSERT_EQ(last_entry().status, JournalStatus::Undoable);
    undo_last(app);
    ASSERT_TRUE(run_jobs());
    for (const auto& j : app.job_queue.jobs) EXPECT_TRUE(j.errors.empty()) << j.title << ": " << j.errors.front().error;
    EXPECT_EQ(itest::read_file(left_ / "d/new"), "N");
    EXPECT_EQ(itest::read_file(left_ / "d/sub/deep"), "D");
    EXPECT_EQ(itest::read_file(left_ / "d/clash"), "source clash");
    // What never moved stays where it was; the folder the move created is gone again.
    EXPECT_EQ(itest::read_file(right_ / "d/clash"), "destination clash");
    EXPECT_EQ(itest::read_file(right_ / "d/was_there"), "W");
    EXPECT_FALSE(fs::exists(right_ / "d/new"));
    // sub was made on this side by the move and goes once emptied, while d was there before and
    // keeps clash and was_there.
    EXPECT_FALSE(fs::exists(right_ / "d/sub"));
}

TEST_F(Undo, AMoveWhoseItemWasDeletedAtTheDestinationIsRefusedAndNothingIsQueued) {
    write(left_ / "a", "A");
    write(left_ / "b", "B");
    enqueue_copy_move_job(app, true, {left_ / "a", left_ / "b"}, right_);
    ASSERT_TRUE(run_jobs());
    fs::remove(right_ / "b");
    // Finished jobs stay in the list, so the count is taken here and compared rather than expected
    // to be zero.
    const std::size_t jobs = app.job_queue.jobs.size();
    // One missing item refuses the whole undo: a could still go back, but nothing is queued for
    // it.
    undo_last(app);
    EXPECT_EQ(status_text(),
              "Cannot undo: \"" + (right_ / "b").string() + "\" no longer exists at destination: undo refused");
    EXPECT_EQ(app.job_queue.jobs.size(), jobs);
    EXPECT_FALSE(last_entry().undone);
}

TEST_F(Undo, ACopyCannotBeUndoneAndACancelledJobLeavesNoEntry) {
    write(left_ / "a", "A");
    write(right_ / "a", "old");
    enqueue_copy_move_job(app, false, {left_ / "a"}, right_);
    ASSERT_TRUE(answer_next_conflict(zembops::ctl::CancelAll{}));
    ASSERT_TRUE(run_jobs());
    EXPECT_TRUE(app.journal.entries.empty());
    EXPECT_EQ(app.journal.next_id, 1u);
    fs::remove(right_ / "a");
    enqueue_copy_move_job(app, false, {left_ / "a"}, right_);
    ASSERT_TRUE(run_jobs());
    ASSERT_EQ(app.journal.entries.size(), 1u);
    EXPECT_EQ(last_entry().label, "Copy \u00b7 1 element(s)");
    EXPECT_EQ(last_entry().status, JournalStatus::NothingToUndo);
}

TEST_F(Undo, ATrashMoveIsRestoredByARealRestoreJob) {
    write(left_ / "t1", "one");
    write(left_ / "t2", "two");
    apply_dialog_result(app, action::Delete{{left_ / "t1", left_ / "t2"}, PaneSide::Left, false});
    ASSERT_EQ(app.job_queue.jobs.size(), 1u);
    EXPECT_EQ(app.job_queue.jobs[0].title, "Delete 2 item(s)");
    ASSERT_TRUE(run_jobs());
    ASSERT_FALSE(fs::exists(left_ / "t1"));
    ASSERT_EQ(app.journal.entries.size(), 1u);
    EXPECT_EQ(last_entry().label, "Recycle Bin \u00b7 2 element(s)");
    EXPECT_EQ(last_entry().description, left_.string());
    ASSERT_EQ(last_entry().status, JournalStatus::Undoable);
    undo_last(app);
    EXPECT_EQ(status_text(), "Restore from the Recycle Bin started.");
    EXPECT_TRUE(last_entry().undone);
    ASSERT_EQ(app.job_queue.jobs.size(), 2u);
    EXPECT_EQ(app.job_queue.jobs.back().title, "Restore 2 item(s) from the Recycle Bin");
    EXPECT_TRUE(app.job_queue.jobs.back().disk_keys.empty());
    ASSERT_TRUE(run_jobs());
    EXPECT_EQ(itest::read_file(left_ / "t1"), "one");
    EXPECT_EQ(itest::read_file(left_ / "t2"), "two");
    EXPECT_EQ(app.journal.entries.size(), 1u);  // a restore is not journaled
}

TEST_F(Undo, APermanentDeletionIsJournaledIrreversible) {
    write(left_ / "p", "P");
    apply_dialog_result(app, action::Delete{{left_ / "p"}, PaneSide::Left, true});
    ASSERT_TRUE(run_jobs());
    EXPECT_FALSE(fs::exists(left_ / "p"));
    ASSERT_EQ(app.journal.entries.size(), 1u);
    EXPECT_EQ(last_entry().label, "Permanent deletion \u00b7 1 element(s)");
    // The deletion ended without errors and is refused all the same: unlike one to the Recycle
    // Bin, it leaves nothing to restore from.
    undo_last(app);
    EXPECT_EQ(status_text(), "Cannot undo: irreversible.");
}

}  // namespace
}  // namespace tf::jtest
