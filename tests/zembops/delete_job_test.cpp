// The delete job and the restore job on real trees: to the trash with the exact records,
// the question when the trash refuses and each of its answers, permanent deletion that
// never follows a link, and restores with their refusals in both languages.
#include "zembops/delete_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "support/trash_util.h"
#include "util/lang.h"
#include "zembops/job_start.h"
#include "zembops/restore_job.h"

namespace fs = std::filesystem;
using namespace zembops;
using tt::answer;
using tt::read_file;
using tt::write_file;

namespace {

// Gives each test its own trash: XDG_DATA_HOME points into a fresh temporary folder, so the home
// trash the jobs use is data/Trash under it and not the user's own. The order of the members
// matters, since data_home is built from tmp, which must exist first and is destroyed last.
struct DeleteJobFixture : ::testing::Test {
    tt::TempDir tmp;
    tt::EnvGuard data_home{"XDG_DATA_HOME", (tmp / "data").string()};
    // The temporary folder is made canonical because the tests compare whole paths with those in
    // the records and messages, and a link in the way to it would make equal places look
    // different. Only the root is resolved: canonical throws on a path that does not exist, and
    // the trash may not have been made yet.
    fs::path trash_files() const { return fs::canonical(tmp.path()) / "data/Trash/files"; }
    fs::path work() const { return fs::canonical(tmp.path()) / "work"; }
    // Neither an item nor an info file is left in the home trash.
    bool trash_is_empty() const {
        // is_empty throws when a folder is missing, so this may be asked only once a deletion has
        // created files and info.
        return fs::is_empty(trash_files()) && fs::is_empty(trash_files().parent_path() / "info");
    }
    // A path the trash refuses for real: it is inside the trash already.
    fs::path refused_path(const std::string& name) {
        // The file is put straight into files, without an info file. This makes the trash refuse
        // by itself, so the tests that use it need no hook and no special permissions.
        write_file(trash_files() / name, "in the trash");
        return trash_files() / name;
    }
    // The language is a global that outlives a test. Setting it back to 0, French, here also
    // covers a test that an ASSERT ended early, so the next one starts with the language its
    // expected texts rely on.
    ~DeleteJobFixture() override { tf::ui_language_flag = 0; }
};

// Stands in for the move to the trash through DeleteHooks. It touches nothing on disk and returns
// the same kind of error as a real refusal, with the prefix "Trash operation failed: " and the
// code 13, which is EACCES on Linux.
tf::Result<tf::platform::TrashedItem> permission_refusal(const Path& path) {
    return std::unexpected(tf::Error{
        "Trash operation failed: " + path.string() + " cannot be moved: Permission denied (os error 13)", 13});
}

}  // namespace

// --- to the trash ---

TEST_F(DeleteJobFixture, FilesAndFoldersGoToTheTrashWithTheExactRecords) {
    write_file(work() / "a.txt", "A");
    write_file(work() / "dir/inner", "I");
    // The second argument chooses the way: false sends the paths to the trash, true deletes them
    // permanently.
    auto run = tt::run_delete({work() / "a.txt", work() / "dir"}, false);
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(run.finished()->files_done, 2u);
    EXPECT_EQ(run.finished()->error_count, 0u);
    auto started = run.all<msg::Started>();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].files_total, 2u);
    auto progress = run.progress();
    ASSERT_EQ(progress.size(), 2u);
    // A progress message comes after its path is done and counts it already, so the second message
    // names dir and says 2 of 2.
    EXPECT_EQ(progress[1].current, work() / "dir");
    EXPECT_EQ(progress[1].files_done, 2u);
    EXPECT_EQ(progress[1].files_total, 2u);

    auto items = run.trashed();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].deleted_path, work() / "a.txt");
    EXPECT_EQ(items[0].parsing_name, (trash_files() / "a.txt").string());
    EXPECT_EQ(items[0].display_name, "a.txt");
    EXPECT_EQ(items[0].origin_folder, work());
    EXPECT_EQ(items[1].parsing_name, (trash_files() / "dir").string());
    EXPECT_EQ(read_file(trash_files() / "dir/inner"), "I");
    // What a restore checks travels in the record itself.
    for (const auto& item : items) {
        // The suffix is added to the whole name and does not replace the extension: a.txt has its
        // record in a.txt.trashinfo.
        EXPECT_EQ(item.info_file, trash_files().parent_path() / "info" /
                                      (fs::path(item.parsing_name).filename().string() + ".trashinfo"));
        EXPECT_TRUE(fs::exists(item.info_file));
        struct stat st {};
        // lstat describes the entry itself, even if it is a link. Device and inode must be those
        // of what now lies in the trash, because a restore compares them before it moves anything.
        ASSERT_EQ(::lstat(item.parsing_name.c_str(), &st), 0);
        EXPECT_EQ(item.id.device, static_cast<std::uint64_t>(st.st_dev));
        EXPECT_EQ(item.id.inode, static_cast<std::uint64_t>(st.st_ino));
    }
    EXPECT_FALSE(fs::exists(work() / "a.txt"));
    // TrashedItems comes before Finished.
    EXPECT_TRUE(std::holds_alternative<msg::TrashedItems>(run.messages[run.messages.size() - 2]));
}

TEST_F(DeleteJobFixture, ASecondDeletionOfTheSameNameRecordsItsOwnEntry) {
    write_file(work() / "f", "first");
    auto first = tt::run_delete({work() / "f"}, false);
    write_file(work() / "f", "second");
    auto second = tt::run_delete({work() / "f"}, false);
    ASSERT_EQ(second.trashed().size(), 1u);
    // The first deletion holds files/f, so the second gets a numbered name, f.2. The record must
    // carry the name really given, as a restore could not derive it from the original path.
    EXPECT_EQ(second.trashed()[0].parsing_name, (trash_files() / "f.2").string());
    EXPECT_EQ(read_file(second.trashed()[0].parsing_name), "second");
    EXPECT_EQ(read_file(first.trashed()[0].parsing_name), "first");
}

TEST_F(DeleteJobFixture, ManyPathsOfOneNameInOneJobEachKeepTheirItemAndRestore) {
    // This item takes the name same.txt in the trash before the big job starts, so the 30 later
    // ones must avoid it as well as each other.
    write_file(work() / "earlier/same.txt", "earlier");
    auto earlier = tt::run_delete({work() / "earlier/same.txt"}, false);
    ASSERT_EQ(earlier.trashed().size(), 1u);
    std::vector<fs::path> paths;
    for (int i = 0; i < 30; ++i) {
        paths.push_back(work() / ("d" + std::to_string(i)) / "same.txt");
        write_file(paths.back(), "content " + std::to_string(i));
    }
    auto run = tt::run_delete(paths, false);
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(run.finished()->files_done, 30u);
    EXPECT_EQ(run.finished()->error_count, 0u);
    const auto items = run.trashed();
    ASSERT_EQ(items.size(), 30u);
    // The set starts with the earlier item's place. insert reports false in second for a place
    // already present, so the loop proves 31 different places in all.
    std::set<std::string> slots{earlier.trashed()[0].parsing_name};
    for (int i = 0; i < 30; ++i) {
        // The records come in the order of the paths given, which lets index i stand for the same
        // item in items, paths and the written contents.
        EXPECT_EQ(items[i].deleted_path, paths[i]);
        EXPECT_TRUE(slots.insert(items[i].parsing_name).second) << items[i].parsing_name;
        EXPECT_EQ(read_file(items[i].parsing_name), "content " + std::to_string(i));
    }
    EXPECT_EQ(read_file(earlier.trashed()[0].parsing_name), "earlier");
    // The restore needs no search by name: each record leads to its own place, so 30 items called
    // same.txt go back to 30 different folders while the earlier one stays in the trash.
    auto restored = tt::run_restore(items);
    ASSERT_TRUE(restored.finished());
    EXPECT_EQ(restored.finished()->files_done, 30u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(read_file(paths[i]), "content " + std::to_string(i));
}

// --- the trash refuses: the question and its answers ---

TEST_F(DeleteJobFixture, ARefusalAsksAndDeletePermanentlyRemovesTheItem) {
    tt::write_file(tmp / "data/Trash", "not a folder");  // no usable trash
    write_file(work() / "tree/a/b", "x");
    // Each inner list of answers belongs to one question, in the order they are asked, and holds
    // the control messages sent while that question is open. Here there is one question with one
    // answer.
    auto run = tt::run_delete({work() / "tree"}, false, {.answers = {{answer(TrashChoice::DeletePermanently)}}});
    auto q = run.questions();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].path, work() / "tree");
    EXPECT_TRUE(q[0].error.starts_with("Trash operation failed: ")) << q[0].error;
    EXPECT_FALSE(tt::exists_nofollow(work() / "tree"));
    ASSERT_EQ(run.progress().size(), 1u);
    EXPECT_EQ(run.progress()[0].current, work() / "tree");
    EXPECT_EQ(run.finished()->files_done, 1u);
    // With no item in the trash there is no record to report, so the message is left out and not
    // sent empty.
    EXPECT_FALSE(run.sent_trashed_items());
    EXPECT_TRUE(run.errors().empty());  // a refusal itself is no item error
}

TEST_F(DeleteJobFixture, DeletePermanentlyAllSkipsTheTrashForEveryLaterPath) {
    write_file(work() / "before", "b");
    write_file(work() / "after", "a");
    const fs::path in_trash = refused_path("x");
    // The order of the paths carries the test: before is trashed normally, in_trash raises the
    // question, and after shows that the answer is remembered, since the trash would have accepted
    // it.
    auto run = tt::run_delete({work() / "before", in_trash, work() / "after"}, false,
                              {.answers = {{answer(TrashChoice::DeletePermanentlyAll)}}});
    EXPECT_EQ(run.questions().size(), 1u);
    EXPECT_FALSE(tt::exists_nofollow(in_trash));
    EXPECT_FALSE(tt::exists_nofollow(work() / "after"));
    EXPECT_FALSE(tt::exists_nofollow(trash_files() / "after"));  // deleted for good, not trashed
    ASSERT_EQ(run.trashed().size(), 1u);
    EXPECT_EQ(run.trashed()[0].deleted_path, work() / "before");
    // Both ways of removal count as done: one path trashed and two deleted permanently make 3,
    // while only the first has a record.
    EXPECT_EQ(run.finished()->files_done, 3u);
}

TEST_F(DeleteJobFixture, SkipLeavesThePathAndAsksAgainNextTime) {
    const fs::path r1 = refused_path("r1"), r2 = refused_path("r2");
    write_file(work() / "ok", "o");
    // The accepted path lies between the two refused ones. It shows that the job goes on after a
    // Skip, and the second question shows that the Skip held for one path only.
    auto run = tt::run_delete({r1, work() / "ok", r2}, false,
                              {.answers = {{answer(TrashChoice::Skip)}, {answer(TrashChoice::Skip)}}});
    EXPECT_EQ(run.questions().size(), 2u);
    EXPECT_TRUE(fs::exists(r1));
    EXPECT_TRUE(fs::exists(r2));
    EXPECT_EQ(run.finished()->files_done, 1u);
    EXPECT_EQ(run.finished()->error_count, 0u);
    EXPECT_EQ(run.trashed().size(), 1u);
    EXPECT_EQ(run.progress().size(), 1u);  // a skipped path is neither counted nor reported
}

TEST_F(DeleteJobFixture, SkipAllSilencesLaterRefusals) {
    const fs::path r1 = refused_path("r1"), r2 = refused_path("r2"), r3 = refused_path("r3");
    // One answer is scripted for three refusals, so the job must remember it for r2 and r3 without
    // asking again.
    auto run = tt::run_delete({r1, r2, r3}, false, {.answers = {{answer(TrashChoice::SkipAll)}}});
    EXPECT_EQ(run.questions().size(), 1u);
    EXPECT_TRUE(fs::exists(r1) && fs::exists(r2) && fs::exists(r3));
    EXPECT_FALSE(run.sent_trashed_items());  // nothing went to the trash
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(run.finished()->files_done, 0u);
    EXPECT_EQ(run.finished()->error_count, 0u);
}

TEST_F(DeleteJobFixture, CancelAllStopsTheJobWithoutRecords) {
    write_file(work() / "first", "f");
    const fs::path r = refused_path("r");
    write_file(work() / "later", "l");
    auto run =
        tt::run_delete({work() / "first", r, work() / "later"}, false, {.answers = {{answer(TrashChoice::CancelAll)}}});
    // A cancelled job ends without Finished, so the counts that other tests read from it do not
    // exist here. The first path is not brought back: it stays in the trash, and later is never
    // reached.
    EXPECT_TRUE(run.cancelled());
    EXPECT_FALSE(run.finished());
    EXPECT_FALSE(run.sent_trashed_items());  // even for the item already in the trash
    EXPECT_TRUE(fs::exists(trash_files() / "first"));
    EXPECT_TRUE(fs::exists(r));
    EXPECT_TRUE(fs::exists(work() / "later"));
}

TEST_F(DeleteJobFixture, WhileAskingOnlyTheAnswerOrACancelCount) {
    const fs::path r = refused_path("r");
    // Conflict answers, pause and resume are ignored while the trash question is open.
    auto run = tt::run_delete({r}, false,
                              {.answers = {{ctl::CancelAll{}, ctl::Pause{}, ctl::Resume{}, ctl::Skip{},
                                            answer(TrashChoice::DeletePermanently)}}});
    EXPECT_FALSE(tt::exists_nofollow(r));
    EXPECT_EQ(run.finished()->files_done, 1u);

    const fs::path r2 = refused_path("r2");
    // ctl::Cancel is the general cancel and works during the question too. It leaves r2 in place,
    // so the next run can use the same path.
    auto cancelled = tt::run_delete({r2}, false, {.answers = {{ctl::Cancel{}}}});
    EXPECT_TRUE(cancelled.cancelled());
    EXPECT_TRUE(fs::exists(r2));

    // When the control channel closes during the question, no answer can come any more. The job
    // takes this as a cancel: it neither waits on nor deletes something nobody agreed to.
    auto closed = tt::run_delete({r2}, false, {.close_control_at_question = true});
    EXPECT_TRUE(closed.cancelled());
    EXPECT_TRUE(fs::exists(r2));
}

TEST_F(DeleteJobFixture, APermissionRefusalAsksTheSameQuestion) {
    // Injected: as root, the trash never refuses for permissions.
    write_file(work() / "f", "x");
    DeleteHooks hooks{.move_to_trash = permission_refusal};
    // Only the move to the trash is replaced. The permanent deletion that follows the answer is
    // the real one, which is why f is really gone afterwards.
    auto run = tt::run_delete({work() / "f"}, false, {.answers = {{answer(TrashChoice::DeletePermanently)}}}, hooks);
    ASSERT_EQ(run.questions().size(), 1u);
    EXPECT_NE(run.questions()[0].error.find("Permission denied (os error 13)"), std::string::npos);
    EXPECT_FALSE(fs::exists(work() / "f"));
}

TEST_F(DeleteJobFixture, AFailedPermanentDeletionIsAnItemErrorAndTheJobGoesOn) {
    write_file(work() / "b", "x");
    // The missing path comes first, so the removal of b proves that the job went on after the
    // error. Each path ends in one of the two counts: 1 done and 1 error.
    auto run = tt::run_delete({work() / "missing", work() / "b"}, true);
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(run.errors()[0].path, work() / "missing");
    EXPECT_EQ(run.errors()[0].error, "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(work() / "b"));
    EXPECT_EQ(run.finished()->files_done, 1u);
    EXPECT_EQ(run.finished()->error_count, 1u);
}

TEST_F(DeleteJobFixture, ACancelBeforeTheFirstPathTouchesNothing) {
    write_file(work() / "f", "x");
    // The messages in before are sent ahead of the job's work, so the cancel is already waiting
    // when the first path comes up.
    auto run = tt::run_delete({work() / "f"}, false, {.before = {ctl::Cancel{}}});
    EXPECT_TRUE(run.cancelled());
    EXPECT_TRUE(fs::exists(work() / "f"));
}

// --- permanent deletion never follows a link ---

TEST_F(DeleteJobFixture, PermanentDeletionNeverFollowsALink) {
    write_file(work() / "outside/keep.txt", "keep");
    write_file(work() / "outside/sub/deep.txt", "deep");
    write_file(work() / "outfile", "o");
    write_file(work() / "tree/a/file", "x");
    fs::create_directory_symlink(work() / "outside", work() / "tree/a/link-to-outside");
    fs::create_directory_symlink(work() / "outside", work() / "tree/top-link");
    fs::create_symlink(work() / "outfile", work() / "tree/a/file-link");
    fs::create_symlink(work() / "nowhere", work() / "tree/dangling");
    fs::create_directory_symlink(work() / "outside", work() / "selected-link");

    // The links cover the ways out of the tree: to a folder, deep down and at the top, to a file,
    // and to nothing. selected-link is itself a path given to the job, so the rule must hold for
    // the selection as well as for what the walk finds.
    auto run = tt::run_delete({work() / "tree", work() / "selected-link"}, true);
    // The text after << is evaluated only when the check fails, so errors()[0] is not read from an
    // empty list.
    EXPECT_TRUE(run.errors().empty()) << run.errors()[0].error;
    // The count is of selected paths, not of entries: tree counts as 1, however much it holds, and
    // the link as the other.
    EXPECT_EQ(run.finished()->files_done, 2u);
    EXPECT_FALSE(tt::exists_nofollow(work() / "tree"));
    // The check must not follow links either: fs::exists would look at outside, which is still
    // there, and report true for a link left behind or false for a dangling one.
    EXPECT_FALSE(tt::exists_nofollow(work() / "selected-link"));
    EXPECT_EQ(read_file(work() / "outside/keep.txt"), "keep");
    EXPECT_EQ(read_file(work() / "outside/sub/deep.txt"), "deep");
    EXPECT_EQ(read_file(work() / "outfile"), "o");
}

TEST_F(DeleteJobFixture, PermanentDeletionRemovesReadOnlyFilesAndEmptyFolders) {
    write_file(work() / "tree/ro", "x");
    ::chmod((work() / "tree/ro").c_str(), 0444);
    fs::create_directories(work() / "tree/e1/e2/e3");
    // The function is called directly, without a job, and with a trailing slash, for which
    // filename() is empty. On Linux removing a file needs write permission on its folder and not
    // on the file, so mode 0444 does not prevent it.
    auto result = delete_path_permanently(work() / "tree/");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_FALSE(tt::exists_nofollow(work() / "tree"));
}

// --- restore ---

TEST_F(DeleteJobFixture, TheRecordsOfADeletionRestoreEverything) {
    write_file(work() / "a", "A");
    write_file(work() / "d/inner", "I");
    auto del = tt::run_delete({work() / "a", work() / "d"}, false);
    auto run = tt::run_restore(del.trashed());
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(run.finished()->files_done, 2u);
    EXPECT_EQ(run.finished()->error_count, 0u);
    ASSERT_EQ(run.progress().size(), 2u);
    EXPECT_EQ(run.progress()[0].current, work() / "a");
    EXPECT_EQ(read_file(work() / "a"), "A");
    EXPECT_EQ(read_file(work() / "d/inner"), "I");
    // A restore must take away the info file along with the item; one left behind would describe
    // an entry that no longer exists.
    EXPECT_TRUE(trash_is_empty());
}

TEST_F(DeleteJobFixture, ARestoreRefusesATakenOriginNameInBothLanguages) {
    write_file(work() / "a", "old");
    write_file(work() / "b", "B");
    auto del = tt::run_delete({work() / "a", work() / "b"}, false);
    // The origin name is taken again between deletion and restore. The restore must not replace
    // the new file, so the old one stays in the trash and b, next in the list, is still handled.
    write_file(work() / "a", "new");
    auto fr = tt::run_restore(del.trashed());
    ASSERT_EQ(fr.errors().size(), 1u);
    EXPECT_EQ(fr.errors()[0].path, work() / "a");
    // The messages are compared whole, so the quotes must match too: French uses guillemets with
    // spaces inside, English plain double quotes.
    const std::string q = "\u00ab " + (work() / "a").string() + " \u00bb";
    EXPECT_EQ(fr.errors()[0].error,
              "Restauration impossible de " + q + " : " + q + " existe deja ; l'element reste dans la corbeille.");
    EXPECT_EQ(fr.finished()->files_done, 1u);  // the next item was still restored
    EXPECT_EQ(read_file(work() / "b"), "B");
    EXPECT_EQ(read_file(work() / "a"), "new");

    tf::ui_language_flag = 1;
    // The same record is tried a second time. This works only because the first refusal left both
    // the item and its info file as they were.
    auto en = tt::run_restore({del.trashed()[0]});
    ASSERT_EQ(en.errors().size(), 1u);
    const std::string qe = "\"" + (work() / "a").string() + "\"";
    EXPECT_EQ(en.errors()[0].error,
              "Cannot restore " + qe + ": " + qe + " already exists; the item stays in the trash.");
    EXPECT_EQ(read_file(del.trashed()[0].parsing_name), "old");
}

TEST_F(DeleteJobFixture, ARestoreRefusesAnEntryThatIsNoLongerTheDeletedItem) {
    write_file(work() / "f", "mine");
    auto del = tt::run_delete({work() / "f"}, false);
    const auto item = del.trashed().at(0);
    fs::remove(item.parsing_name);
    // The new file has the same path and the info file is unchanged, so only the identity can tell
    // them apart. A file system may give a freed inode to the next file; the birth time then makes
    // the difference.
    write_file(item.parsing_name, "another program's");
    tf::ui_language_flag = 1;
    auto en = tt::run_restore({item});
    ASSERT_EQ(en.errors().size(), 1u);
    const std::string qe = "\"" + (work() / "f").string() + "\"";
    const std::string ee = "\"" + item.parsing_name + "\"";
    EXPECT_EQ(en.errors()[0].error, "Cannot restore " + qe + ": the trash entry " + ee +
                                        " is no longer the item that was deleted (the trash was emptied or reused "
                                        "since); nothing was moved.");
    tf::ui_language_flag = 0;
    const std::string q = "\u00ab " + (work() / "f").string() + " \u00bb";
    const std::string e = "\u00ab " + item.parsing_name + " \u00bb";
    auto fr = tt::run_restore({item});
    EXPECT_EQ(fr.errors()[0].error, "Restauration impossible de " + q + " : l'entree " + e +
                                        " de la corbeille n'est plus l'element supprime (la corbeille a ete videe ou "
                                        "reutilisee depuis) ; rien n'a ete deplace.");
    EXPECT_FALSE(fs::exists(work() / "f"));
}

TEST_F(DeleteJobFixture, ARestoreRefusesADotDotPathAndARecordOfAnotherItem) {
    write_file(work() / "f", "x");
    auto del = tt::run_delete({work() / "f"}, false);
    const auto item = del.trashed().at(0);
    const fs::path info = trash_files().parent_path() / "info/f.trashinfo";
    const std::string good_info = read_file(info);
    // The path with ".." still leads to the original place, and the item's identity is right, so
    // the refusal comes from the form of the path alone.
    write_file(info, "[Trash Info]\nPath=" + work().string() + "/../work/f\nDeletionDate=2020-01-01T00:00:00\n");
    tf::ui_language_flag = 1;
    auto dotdot = tt::run_restore({item});
    ASSERT_EQ(dotdot.errors().size(), 1u);
    EXPECT_NE(dotdot.errors()[0].error.find("holds \"..\""), std::string::npos) << dotdot.errors()[0].error;
    EXPECT_FALSE(fs::exists(work() / "f"));
    // The valid info file goes back so that the cases below fail for their changed identity and
    // not for the path.
    write_file(info, good_info);

    // A record whose identity is not that of `files/N` is refused, whichever part differs.
    struct Case {
        const char* what;
        void (*change)(TrashedItem&);
    };
    // Each case changes one part by 1 and leaves the others true, which shows that all three are
    // compared and that a match in two is not enough.
    const Case cases[] = {
        {"device", [](TrashedItem& t) { t.id.device += 1; }},
        {"inode", [](TrashedItem& t) { t.id.inode += 1; }},
        {"birth time", [](TrashedItem& t) { t.born_ns += 1; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps the changes from adding up.
        auto other = item;
        c.change(other);
        tf::ui_language_flag = 1;
        auto en = tt::run_restore({other});
        ASSERT_EQ(en.errors().size(), 1u) << c.what;
        EXPECT_NE(en.errors()[0].error.find("is no longer the item that was deleted"), std::string::npos) << c.what;
        tf::ui_language_flag = 0;
        EXPECT_NE(tt::run_restore({other}).errors().at(0).error.find("n'est plus l'element supprime"),
                  std::string::npos)
            << c.what;
        EXPECT_FALSE(fs::exists(work() / "f")) << c.what;
        EXPECT_EQ(read_file(item.parsing_name), "x") << c.what;
    }
    // The time of deletion is carried, not checked: the true record still restores.
    auto later = item;
    later.deleted_at += 1;
    // This is the counter-check to the refusals above: the same entry, still in the trash after
    // all of them, restores once device, inode and birth time are true, even with a deletion time
    // that is off by 1.
    EXPECT_EQ(tt::run_restore({later}).finished()->files_done, 1u);
    EXPECT_EQ(read_file(work() / "f"), "x");
}

TEST_F(DeleteJobFixture, ACopiedRecordRestoresInAnotherJob) {
    // A record the journal keeps is a copy, restored by a job that never saw the deletion.
    write_file(work() / "a", "A");
    const std::vector<TrashedItem> trashed = tt::run_delete({work() / "a"}, false).trashed();
    ASSERT_EQ(trashed.size(), 1u);
    const TrashedItem& made = trashed[0];
    // The values are given by position, so their order must be that of the fields in TrashedItem.
    const TrashedItem rebuilt{made.deleted_path, made.parsing_name, made.display_name, made.origin_folder,
                              made.deleted_at,   made.info_file,    made.id,           made.born_ns};
    // And one that no delete job made at all: the platform's move, called directly.
    write_file(work() / "b", "B");
    // The platform call returns the same record type as the job reports, so a restore cannot tell
    // where a record came from and needs no state of the job that made it.
    auto direct = tf::platform::move_to_trash(work() / "b");
    ASSERT_TRUE(direct) << direct.error().text;
    std::vector<TrashedItem> copies{rebuilt, *direct};

    auto run = tt::run_restore(copies);
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(run.finished()->files_done, 2u);
    EXPECT_TRUE(run.errors().empty());
    EXPECT_EQ(read_file(work() / "a"), "A");
    EXPECT_EQ(read_file(work() / "b"), "B");
    EXPECT_TRUE(trash_is_empty());
}

TEST_F(DeleteJobFixture, ARestoreRefusesARecordWhoseEntryALaterDeletionReused) {
    write_file(work() / "f", "first");
    const auto first = tt::run_delete({work() / "f"}, false).trashed().at(0);
    // The trash is emptied by another program; a later deletion of another "f" takes
    // the same `files/f` and an info file naming the same origin.
    fs::remove(first.parsing_name);
    fs::remove(first.info_file);
    write_file(work() / "f", "second");
    const auto second = tt::run_delete({work() / "f"}, false).trashed().at(0);
    // These two checks are the condition for the rest: only if the second deletion really got the
    // same entry and info file does the refusal show that a matching name is not enough.
    ASSERT_EQ(second.parsing_name, first.parsing_name);
    ASSERT_EQ(second.info_file, first.info_file);
    const std::string second_info = read_file(second.info_file);

    tf::ui_language_flag = 1;
    auto refused = tt::run_restore({first});
    ASSERT_EQ(refused.errors().size(), 1u);
    EXPECT_EQ(refused.errors()[0].path, work() / "f");
    EXPECT_NE(refused.errors()[0].error.find("is no longer the item that was deleted"), std::string::npos)
        << refused.errors()[0].error;
    EXPECT_EQ(refused.finished()->files_done, 0u);
    // Nothing moved: the other item and its info file stay in the trash, untouched.
    EXPECT_FALSE(tt::exists_nofollow(work() / "f"));
    EXPECT_EQ(read_file(second.parsing_name), "second");
    EXPECT_EQ(read_file(second.info_file), second_info);

    // The record of the second deletion fits the entry and restores it, so the refusal depended on
    // the record and did the entry no harm.
    auto back = tt::run_restore({second});
    EXPECT_EQ(back.finished()->files_done, 1u);
    EXPECT_EQ(read_file(work() / "f"), "second");
}

TEST_F(DeleteJobFixture, AnEmptyRestoreAndACancelledOne) {
    // An empty list is a normal job: it still sends Started, with a total of 0, and then Finished,
    // so a receiver waiting for the end gets one.
    auto empty = tt::run_restore({});
    ASSERT_TRUE(empty.finished());
    EXPECT_EQ(empty.all<msg::Started>().at(0).files_total, 0u);
    EXPECT_EQ(empty.finished()->files_done, 0u);

    write_file(work() / "f", "x");
    auto del = tt::run_delete({work() / "f"}, false);
    auto cancelled = tt::run_restore(del.trashed(), {.before = {ctl::Cancel{}}});
    EXPECT_TRUE(cancelled.cancelled());
    EXPECT_FALSE(fs::exists(work() / "f"));
    EXPECT_TRUE(fs::exists(del.trashed()[0].parsing_name));
}

TEST_F(DeleteJobFixture, AnItemOnAnotherMountGoesToItsTrashAndComesBack) {
    // /dev/shm gets a mount of its own for this test, so the item lies on another file system than
    // the home trash.
    tt::TmpfsMount shm("/dev/shm");
    if (!shm.ok()) GTEST_SKIP() << "no private mount namespace";
    write_file("/dev/shm/dir/f", "x");
    auto del = tt::run_delete({"/dev/shm/dir/f"}, false);
    ASSERT_EQ(del.trashed().size(), 1u);
    // The trash is then a folder at the top of that mount, named after the user's id: for id 1000
    // it is /dev/shm/.Trash-1000. The item thus stays on its own file system.
    EXPECT_EQ(del.trashed()[0].parsing_name, "/dev/shm/.Trash-" + std::to_string(::getuid()) + "/files/f");
    auto back = tt::run_restore(del.trashed());
    EXPECT_EQ(back.finished()->files_done, 1u);
    EXPECT_EQ(read_file("/dev/shm/dir/f"), "x");
}

// --- the start closures run these workers ---

TEST_F(DeleteJobFixture, TheStartClosuresLaunchTheDeleteAndRestoreJobs) {
    write_file(work() / "f", "x");
    // The spawn function only returns a closure; the second pair of parentheses starts the job and
    // yields its handle.
    JobHandle del = spawn_delete_job({work() / "f"}, false)();
    EXPECT_EQ(del.title, "Mise a la corbeille");
    std::vector<JobMessage> msgs;
    JobMessage m;
    while (del.messages.recv(m) == tf::RecvStatus::Value) msgs.push_back(m);
    std::vector<TrashedItem> items;
    for (auto& x : msgs)
        if (auto* t = std::get_if<msg::TrashedItems>(&x)) items = t->items;
    ASSERT_EQ(items.size(), 1u);
    JobHandle res = spawn_trash_restore_job(items)();
    EXPECT_EQ(res.title, "Restauration depuis la Corbeille");
    // The messages are dropped, but they must be drained: the file can be expected back only after
    // the restore job has ended.
    while (res.messages.recv(m) == tf::RecvStatus::Value) {}
    EXPECT_EQ(read_file(work() / "f"), "x");
}
