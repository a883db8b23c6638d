// The fault cases of the copy and move job: onto
// itself, temporary files, links, folders in the way, verification,
// a throwing worker, and what a move records for its undo. The tests run as root:
// permission failures are injected through TransferHooks instead of chmod.
#include "zembops/copy_move.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "support/language_guard.h"
#include "zembops/checksum/checksum.h"
#include "zembops_test_util.h"

using namespace zembops;
using zt::read_file;
using zt::write_file;
namespace fs = std::filesystem;

namespace {

// Held as a local by tests that compare message texts word for word, since those texts follow the
// library's language. It acts for its scope only: the Titles test at the end gets an English title
// inside such a scope and a French one after it.
struct EnglishTexts : tf::test::LanguageGuard {
    EnglishTexts() : LanguageGuard(1) {}
};

using zt::always;

}  // namespace

// --- faults: onto itself, into its own subtree ---

TEST(SelfTransfer, AFileCopiedOntoItselfIsAnErrorAndStaysIntact) {
    zt::TempDir t;
    write_file(t / "a", "precious");
    // The destination is the folder that already holds the file, so the target path is the source
    // itself. Replace is ready as an answer, but the empty conflict list shows that the question
    // must not even be asked.
    auto run = zt::run_transfer(zt::copy_req({t / "a"}, t.path()), always(ctl::Replace{}));
    EXPECT_TRUE(run.conflicts.empty());
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(read_file(t / "a"), "precious");
}

// Two names of one inode: the paths differ, so comparing them finds nothing, yet opening dst/a
// with truncation would empty src/a as well. The job has to recognise the same file behind both
// names.
TEST(SelfTransfer, ReplaceNeverTruncatesASourceReachedThroughAHardLink) {
    zt::TempDir t;
    write_file(t / "src/a", "precious");
    fs::create_directories(t / "dst");
    fs::create_hard_link(t / "src/a", t / "dst/a");
    auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"), always(ctl::Replace{}));
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(read_file(t / "src/a"), "precious");
    // A plain rename is no help for the move either: on POSIX, renaming one hard link onto another
    // of the same file reports success and does nothing. The job must give an error instead of
    // counting the file as moved.
    auto moved = zt::run_transfer(zt::move_req({t / "src/a"}, t / "dst"), always(ctl::Replace{}));
    ASSERT_EQ(moved.errors().size(), 1u);
    EXPECT_EQ(read_file(t / "src/a"), "precious");  // still in its place
}

// Copying a folder below itself would keep meeting its own output. The refusal is one error for
// the selected folder, with the source path, and comes before anything is created at the
// destination.
TEST(SelfTransfer, AFolderIntoItsOwnSubtreeIsRefused) {
    zt::TempDir t;
    write_file(t / "d/a", "A");
    fs::create_directories(t / "d/sub");
    auto run = zt::run_transfer(zt::copy_req({t / "d"}, t / "d/sub"));
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(run.errors()[0].path, t / "d");
    EXPECT_FALSE(fs::exists(t / "d/sub/d"));
    // Unlike d/sub, the folder d/sub/deeper does not exist yet, so the check must also work for a
    // destination whose last part is still to be made.
    auto mv = zt::run_transfer(zt::move_req({t / "d"}, t / "d/sub/deeper"));
    ASSERT_EQ(mv.errors().size(), 1u);
    EXPECT_EQ(read_file(t / "d/a"), "A");
    EXPECT_FALSE(fs::exists(t / "d/sub/deeper/d"));
}

// Moving d into its own parent gives t/d as the target, the source itself. Treating that as a
// merge into an existing folder would set each file against itself.
TEST(SelfTransfer, AFolderOntoItselfIsRefused) {
    zt::TempDir t;
    write_file(t / "d/a", "A");
    auto run = zt::run_transfer(zt::move_req({t / "d"}, t.path()));
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(read_file(t / "d/a"), "A");
}

// Spelled out, t/alias is not below t/d; only once the link is resolved does it become t/d/sub. A
// check that compares the paths as given would let this copy through.
TEST(SelfTransfer, AFolderIntoItsSubtreeThroughALinkIsRefused) {
    zt::TempDir t;
    write_file(t / "d/a", "A");
    fs::create_directories(t / "d/sub");
    fs::create_symlink(t / "d/sub", t / "alias");
    auto run = zt::run_transfer(zt::copy_req({t / "d"}, t / "alias"));
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_FALSE(fs::exists(t / "d/sub/d"));
}

// --- temporary files on failure ---

TEST(TemporaryFiles, AFailedReplaceLeavesTheOldFileAndNoTemporary) {
    zt::TempDir t;
    write_file(t / "src/a", "new");
    write_file(t / "dst/a", "old");
    TransferHooks hooks;
    // The hook runs when the data is written but not yet in place, and the error it returns
    // becomes the item's failure. It is told the final path, where the old bytes can still be read
    // at that moment.
    hooks.after_data_copied = [&](const Path& dest) -> tf::Result<void> {
        EXPECT_EQ(dest, t / "dst/a");
        EXPECT_EQ(read_file(dest), "old");  // the copy has no name yet
        return std::unexpected(tf::os_error(ENOSPC));
    };
    auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"), always(ctl::Replace{}), hooks);
    ASSERT_EQ(run.errors().size(), 1u);
    // ENOSPC is 28 on Linux. Finding the number in the text shows that the hook's own error
    // reached the user and was not replaced by a general one.
    EXPECT_NE(run.errors()[0].error.find("os error 28"), std::string::npos);
    EXPECT_EQ(read_file(t / "dst/a"), "old");
    EXPECT_TRUE(zt::temp_leftovers(t.path()).empty());
}

TEST(TemporaryFiles, AFailedNewCopyLeavesNothingUnderTheFinalName) {
    zt::TempDir t;
    write_file(t / "src/a", "new");
    TransferHooks hooks;
    // Here nothing stood at the destination, so no old file could hide a half-made copy: a failure
    // after the data was written must leave the name dst/a unused.
    hooks.after_data_copied = [](const Path&) -> tf::Result<void> { return std::unexpected(tf::os_error(EIO)); };
    auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"), {}, hooks);
    EXPECT_EQ(run.errors().size(), 1u);
    EXPECT_FALSE(fs::exists(t / "dst/a"));
    EXPECT_TRUE(zt::temp_leftovers(t.path()).empty());
}

TEST(TemporaryFiles, ACancelDuringAFailedItemLeavesNoTemporary) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    write_file(t / "src/b", "B");
    write_file(t / "dst/keep", "old");
    // The channels are made by hand because the hook needs the sending end of the control channel
    // to cancel from inside the job. The job runs on this thread, so its messages are all queued
    // by the time they are read below.
    auto [mtx, mrx] = tf::make_channel<JobMessage>();
    auto [ctx, crx] = tf::make_channel<JobControl>();
    TransferHooks hooks;
    hooks.after_data_copied = [&](const Path&) -> tf::Result<void> {
        // The order matters: the cancel is already waiting when the item fails. The job must still
        // clean up after the failed item and then end with Cancelled.
        ctx.send(ctl::Cancel{});  // the user cancels while the first file is written
        return std::unexpected(tf::os_error(EIO));
    };
    JobReporter r(std::move(mtx));
    transfer_job(zt::copy_req({t / "src/a", t / "src/b"}, t / "dst"), r, crx, hooks);
    bool cancelled = false;
    JobMessage m;
    while (mrx.try_recv(m) == tf::RecvStatus::Value) cancelled |= std::holds_alternative<msg::Cancelled>(m);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(fs::exists(t / "dst/a"));
    EXPECT_FALSE(fs::exists(t / "dst/b"));
    EXPECT_EQ(read_file(t / "dst/keep"), "old");
    EXPECT_TRUE(zt::temp_leftovers(t.path()).empty());
}

// --- links and special files ---

TEST(Links, ALinkInTheWayIsReplacedAsALinkNeverWrittenThrough) {
    zt::TempDir t;
    write_file(t / "src/a", "new");
    write_file(t / "victim", "must stay");
    fs::create_directories(t / "dst");
    fs::create_symlink(t / "victim", t / "dst/a");
    // Opening dst/a for writing would follow the link and overwrite the victim. The link itself
    // has to give way, which is why dst/a is afterwards an ordinary file.
    auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"), always(ctl::Replace{}));
    EXPECT_EQ(run.conflicts.size(), 1u);
    EXPECT_EQ(read_file(t / "victim"), "must stay");
    EXPECT_FALSE(fs::is_symlink(t / "dst/a"));
    EXPECT_EQ(read_file(t / "dst/a"), "new");
}

// A test that follows links, such as fs::exists, calls dst/a free because its target is missing.
// The conflict check must look at the link itself; otherwise the copy could replace it unasked or
// create the missing target through it.
TEST(Links, ADanglingLinkInTheWayIsAConflictToo) {
    zt::TempDir t;
    write_file(t / "src/a", "new");
    fs::create_directories(t / "dst");
    fs::create_symlink(t / "nowhere", t / "dst/a");
    auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"), always(ctl::Skip{}));
    EXPECT_EQ(run.conflicts.size(), 1u);
    EXPECT_FALSE(fs::exists(t / "nowhere"));
}

// Followed, the link leads to the source, so it resembles the hard link case above, but here
// Replace is right: the link is an entry of its own, and removing it costs the source nothing. The
// check for a copy onto itself must therefore not follow the last link.
TEST(Links, ALinkToASourceInTheWayIsReplacedAndTheSourceStays) {
    zt::TempDir t;
    write_file(t / "src/a", "precious");
    fs::create_directories(t / "dst");
    fs::create_symlink(t / "src/a", t / "dst/a");
    auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"), always(ctl::Replace{}));
    EXPECT_EQ(read_file(t / "src/a"), "precious");
    EXPECT_FALSE(fs::is_symlink(t / "dst/a"));
    EXPECT_EQ(read_file(t / "dst/a"), "precious");
}

TEST(Links, LinksInsideACopiedFolderAreRecreatedAsLinks) {
    zt::TempDir t;
    write_file(t / "outside/secret", "s");
    write_file(t / "src/d/a", "A");
    fs::create_symlink("a", t / "src/d/rel");
    fs::create_symlink(t / "outside", t / "src/d/out");
    auto run = zt::run_transfer(zt::copy_req({t / "src/d"}, t / "dst"));
    EXPECT_TRUE(run.errors().empty());
    EXPECT_TRUE(fs::is_symlink(t / "dst/d/rel"));
    EXPECT_EQ(fs::read_symlink(t / "dst/d/rel"), fs::path("a"));
    EXPECT_TRUE(fs::is_symlink(t / "dst/d/out"));
    EXPECT_EQ(fs::read_symlink(t / "dst/d/out"), t / "outside");
    // The three are a, rel and out. The link to the outside folder counts as one item and is not
    // entered, so the secret file behind it is neither counted nor copied.
    EXPECT_EQ(run.started()->files_total, 3u);
}

// The counterpart of the previous test: a link the user selected stands for what it points to, so
// a copy brings the file or the whole folder, while links met inside a folder stay links.
TEST(Links, ASelectedLinkIsFollowedByACopy) {
    zt::TempDir t;
    write_file(t / "real/f", "content");
    write_file(t / "real/dir/g", "G");
    fs::create_directories(t / "src");
    fs::create_symlink(t / "real/f", t / "src/lf");
    fs::create_symlink(t / "real/dir", t / "src/ld");
    auto run = zt::run_transfer(zt::copy_req({t / "src/lf", t / "src/ld"}, t / "dst"));
    EXPECT_TRUE(run.errors().empty());
    EXPECT_FALSE(fs::is_symlink(t / "dst/lf"));
    EXPECT_EQ(read_file(t / "dst/lf"), "content");
    EXPECT_FALSE(fs::is_symlink(t / "dst/ld"));
    EXPECT_EQ(read_file(t / "dst/ld/g"), "G");
}

TEST(Links, ASelectedLinkIsMovedAsALink) {
    zt::TempDir t;
    write_file(t / "real/dir/g", "G");
    fs::create_directories(t / "src");
    fs::create_symlink(t / "real/dir", t / "src/ld");
    auto run = zt::run_transfer(zt::move_req({t / "src/ld"}, t / "dst"));
    EXPECT_TRUE(run.errors().empty());
    EXPECT_TRUE(fs::is_symlink(t / "dst/ld"));
    EXPECT_EQ(read_file(t / "real/dir/g"), "G");  // the link's target is untouched
    EXPECT_FALSE(zt::exists_nofollow(t / "src/ld"));
}

// The link at dst/d leads to a real folder, so a check that follows links would take it for a
// folder to merge into and write the file to elsewhere.
TEST(Links, AFolderInTheWayOfALinkedFolderIsNotWrittenThrough) {
    zt::TempDir t;
    write_file(t / "src/d/a", "A");
    fs::create_directories(t / "elsewhere");
    fs::create_directories(t / "dst");
    fs::create_symlink(t / "elsewhere", t / "dst/d");
    auto run = zt::run_transfer(zt::copy_req({t / "src/d"}, t / "dst"));
    EXPECT_EQ(run.errors().size(), 2u);  // the folder, then its file
    EXPECT_FALSE(fs::exists(t / "elsewhere/a"));
}

// --- folders ---

TEST(Folders, AFolderThatCannotBeCreatedFailsAndItsFilesFailOnTheirOwn) {
    zt::TempDir t;
    write_file(t / "src/d/a", "A");
    write_file(t / "src/d/b", "B");
    write_file(t / "dst/d", "a file in the way");
    auto run = zt::run_transfer(zt::copy_req({t / "src/d"}, t / "dst"));
    // One error for the folder d, then one each for a and b, which have no folder to go to. The
    // folder's error comes first and names the destination path, where the obstacle is.
    ASSERT_EQ(run.errors().size(), 3u);
    EXPECT_EQ(run.errors()[0].path, t / "dst/d");
    EXPECT_EQ(run.finished()->files_done, 0u);
    EXPECT_EQ(read_file(t / "dst/d"), "a file in the way");
}

TEST(Folders, AFileIsNeverPutInPlaceOfAFolder) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    write_file(t / "dst/a/inner", "I");
    auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"), always(ctl::Replace{}));
    // A folder in a file's way is an error and not a conflict, so the user is never offered a
    // Replace that would cost the folder's contents.
    EXPECT_TRUE(run.conflicts.empty());
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(read_file(t / "dst/a/inner"), "I");
}

TEST(RemoveEmptyDirs, RemovesEmptyFoldersBottomUpAndKeepsFilledOnes) {
    zt::TempDir t;
    fs::create_directories(t / "r/e1/e2");
    write_file(t / "r/full/f", "x");
    fs::create_directories(t / "r/full/empty");
    fs::create_directories(t / "target/inner");
    fs::create_symlink(t / "target", t / "r/link");
    // Children go before parents: e1 can only be removed once e2 is gone. Folders that still hold
    // something are no failure, so the call succeeds although r stays, kept by full/f and by the
    // link.
    EXPECT_TRUE(remove_empty_dirs(t / "r").has_value());
    EXPECT_FALSE(fs::exists(t / "r/e1"));
    EXPECT_FALSE(fs::exists(t / "r/full/empty"));
    EXPECT_TRUE(fs::exists(t / "r/full/f"));
    EXPECT_TRUE(fs::exists(t / "target/inner"));  // a link is never followed
    EXPECT_TRUE(fs::exists(t / "r"));
    fs::remove(t / "r/link");
    fs::remove(t / "r/full/f");
    EXPECT_TRUE(remove_empty_dirs(t / "r").has_value());
    EXPECT_FALSE(fs::exists(t / "r"));
    // A folder that is already gone counts as success, so callers need not check for it first.
    EXPECT_TRUE(remove_empty_dirs(t / "gone").has_value());
}

// --- verification ---

TEST(Verify, ADestinationCorruptedBeforeTheCheckIsReported) {
    EnglishTexts en;
    zt::TempDir t;
    write_file(t / "src/a", "good data");
    write_file(t / "src/b", "other");
    TransferHooks hooks;
    hooks.before_verify = [&](const Path&, const Path& dst) {
        // Both texts are nine bytes long, so comparing sizes would find nothing; only the checksum
        // tells them apart.
        if (dst.filename() == "a") write_file(dst, "evil data");
    };
    auto run = zt::run_transfer(zt::copy_req({t / "src/a", t / "src/b"}, t / "dst", true), {}, hooks);
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(run.errors()[0].path, t / "dst/a");
    EXPECT_EQ(
        run.errors()[0].error,
        "Verification failed: the SHA-256 checksum of the destination does not match the source's after copying.");
    EXPECT_EQ(run.finished()->error_count, 1u);
    // A mismatch adds an error but does not take back the copy: both files still count as done.
    EXPECT_EQ(run.finished()->files_done, 2u);
    auto progress = run.all<msg::Progress>();
    // Two messages from copying, then two from verification. At index 2 both files are already
    // done, so verification starts after the last copy, and it adds nothing to the bytes done.
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(tf::path_utf8(progress[2].current), "Verifying: " + tf::path_utf8(t.path() / "dst" / "a"));
    EXPECT_EQ(progress[2].files_done, 2u);
    EXPECT_EQ(progress[3].bytes_done, progress[1].bytes_done);
}

TEST(Verify, AHashFailureSaysItCouldNotVerify) {
    EnglishTexts en;
    zt::TempDir t;
    write_file(t / "src/a", "data");
    TransferHooks hooks;
    // With the destination gone there is no checksum to compare, so the text must say that the
    // check could not be made, not that the contents differ.
    hooks.before_verify = [&](const Path&, const Path& dst) { fs::remove(dst); };
    auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst", true), {}, hooks);
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(run.errors()[0].error.rfind("Could not verify: ", 0), 0u);
}

TEST(Verify, AtOnceOrOneAfterTheOtherAMismatchIsFoundAndBothHashErrorsAreReported) {
    EnglishTexts en;
    for (const bool at_once : {true, false}) {
        zt::TempDir t;
        write_file(t / "src/a", zt::random_bytes(3 << 20, 1));
        write_file(t / "src/b", "both sides fail");
        write_file(t / "src/c", "the source fails");
        write_file(t / "src/d", "the destination fails");
        write_file(t / "src/e", "intact");
        TransferHooks hooks;
        int asked = 0;
        // Chooses for each file whether its two hashes run at once or in turn. Both ways must give
        // the same errors in the same order; the job asks once per file, also for those whose
        // hashing then fails.
        hooks.hash_side_by_side = [&](const Path&, const Path&) {
            ++asked;
            return at_once;
        };
        hooks.before_verify = [&](const Path& src, const Path& dst) {
            const auto name = dst.filename();
            if (name == "a") {  // one byte changed at the end of a large copy
                auto data = read_file(dst);
                // Flips the lowest bit of the last byte: the size stays the same, and only a hash
                // that reads all 3 MiB can notice.
                data.back() = static_cast<char>(data.back() ^ 1);
                write_file(dst, data);
            }
            // A folder in place of the source makes reading fail with EISDIR (21), while a removed
            // destination gives ENOENT (2). The two numbers let the checks below tell which side
            // an error came from.
            if (name == "b" || name == "c") {  // the source replaced by a folder
                fs::remove(src);
                fs::create_directory(src);
            }
            if (name == "b" || name == "d") fs::remove(dst);
        };
        auto run = zt::run_transfer(
            zt::copy_req({t / "src/a", t / "src/b", t / "src/c", t / "src/d", t / "src/e"}, t / "dst", true), {},
            hooks);
        SCOPED_TRACE(at_once ? "at once" : "one after the other");
        EXPECT_EQ(asked, 5);
        const auto errors = run.errors();
        // One error for a, two for b, one each for c and d, none for e: five in all. A failure on
        // the source side must not hide the one on the destination side.
        ASSERT_EQ(errors.size(), 5u);
        EXPECT_EQ(errors[0].path, t / "dst/a");
        EXPECT_EQ(
            errors[0].error,
            "Verification failed: the SHA-256 checksum of the destination does not match the source's after copying.");
        // Both hashes of b failed: the source's error first, then the destination's.
        EXPECT_EQ(errors[1].path, t / "dst/b");
        EXPECT_EQ(errors[1].error.rfind("Could not verify: ", 0), 0u);
        EXPECT_NE(errors[1].error.find("(os error 21)"), std::string::npos) << errors[1].error;
        EXPECT_EQ(errors[2].path, t / "dst/b");
        EXPECT_NE(errors[2].error.find("(os error 2)"), std::string::npos) << errors[2].error;
        EXPECT_EQ(errors[3].path, t / "dst/c");
        EXPECT_NE(errors[3].error.find("(os error 21)"), std::string::npos) << errors[3].error;
        EXPECT_EQ(errors[4].path, t / "dst/d");
        EXPECT_NE(errors[4].error.find("(os error 2)"), std::string::npos) << errors[4].error;
        EXPECT_EQ(run.finished()->error_count, 5u);
        EXPECT_EQ(run.finished()->files_done, 5u);
    }
}

TEST(Verify, AStopDuringVerificationEndsWithFinished) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    write_file(t / "src/b", "B");
    auto [mtx, mrx] = tf::make_channel<JobMessage>();
    auto [ctx, crx] = tf::make_channel<JobControl>();
    TransferHooks hooks;
    int verified = 0;
    hooks.before_verify = [&](const Path&, const Path&) {
        ++verified;
        // Sent at each call, so a second verified file would show in the count. The copies are
        // complete by now, so the stop only skips the remaining checks and the job ends with
        // Finished, not Cancelled.
        ctx.send(ctl::Cancel{});
    };
    JobReporter r(std::move(mtx));
    transfer_job(zt::copy_req({t / "src/a", t / "src/b"}, t / "dst", true), r, crx, hooks);
    std::vector<JobMessage> msgs;
    JobMessage m;
    while (mrx.try_recv(m) == tf::RecvStatus::Value) msgs.push_back(m);
    EXPECT_EQ(verified, 1);
    EXPECT_TRUE(std::holds_alternative<msg::Finished>(msgs.back()));
    for (auto& x : msgs) EXPECT_FALSE(std::holds_alternative<msg::Cancelled>(x));
}

TEST(Verify, AMoveIsNeverVerified) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    // The last argument asks for verification, but the request for a move drops it. Only the
    // request is built here; no job runs.
    auto req = transfer_request(true, {t / "src/a"}, t / "dst", true);
    EXPECT_FALSE(req.verify);
}

// --- a worker that throws ---

TEST(Guard, AWorkerThatThrowsEndsWithAnItemErrorAndFinished) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    TransferHooks hooks;
    hooks.before_item = [](const TransferItem&) { throw std::runtime_error("disk on fire"); };
    auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"), {}, hooks);
    ASSERT_EQ(run.errors().size(), 1u);
    // The exception's own text must survive in the item error, or the user would learn only that
    // something failed.
    EXPECT_NE(run.errors()[0].error.find("disk on fire"), std::string::npos);
    ASSERT_TRUE(run.finished());
}

TEST(Guard, AThreadedJobThatThrowsStillEnds) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    TransferHooks hooks;
    // An exception that leaves a thread's function ends the whole program, so the job must catch
    // it on its own thread. It must also close its messages: the loop below waits until no more
    // can come.
    hooks.before_item = [](const TransferItem&) { throw std::runtime_error("x"); };
    JobHandle h = start_transfer_request(zt::copy_req({t / "src/a"}, t / "dst"), hooks);
    std::vector<JobMessage> msgs;
    JobMessage m;
    while (h.messages.recv(m) == tf::RecvStatus::Value) msgs.push_back(m);
    ASSERT_FALSE(msgs.empty());
    EXPECT_TRUE(std::holds_alternative<msg::Finished>(msgs.back()));
}

// --- what a move records for its undo ---

TEST(MovedPairs, ANewTopLevelFolderIsOnePair) {
    zt::TempDir t;
    write_file(t / "src/d/a", "A");
    write_file(t / "src/d/s/b", "B");
    write_file(t / "src/f", "F");
    auto run = zt::run_transfer(zt::move_req({t / "src/d", t / "src/f"}, t / "dst"));
    auto moved = run.moved();
    // The files below d get no pairs of their own: moving the new folder back as a whole brings
    // them along.
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0], (MovedPair{t / "src/d", t / "dst/d"}));
    EXPECT_EQ(moved[1], (MovedPair{t / "src/f", t / "dst/f"}));
}

TEST(MovedPairs, AMergeRecordsEachItemMovedIntoTheExistingFolder) {
    zt::TempDir t;
    write_file(t / "src/d/a", "A");
    write_file(t / "src/d/s/b", "B");
    write_file(t / "src/d/x", "X");
    write_file(t / "dst/d/there", "was there");
    write_file(t / "dst/d/x", "old x");
    // Only x meets an existing file, so only x takes the new name x2. The folder d is merged, and
    // its other items keep their names.
    auto run = zt::run_transfer(zt::move_req({t / "src/d"}, t / "dst"), always(ctl::Rename{"x2"}));
    auto moved = run.moved();
    // Sorted by source so that the indexes below do not depend on the order in which the job
    // recorded its moves.
    std::sort(moved.begin(), moved.end(), [](auto& l, auto& r) { return l.source < r.source; });
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[0], (MovedPair{t / "src/d/a", t / "dst/d/a"}));
    EXPECT_EQ(moved[1], (MovedPair{t / "src/d/s", t / "dst/d/s"}));   // a new folder: one pair
    EXPECT_EQ(moved[2], (MovedPair{t / "src/d/x", t / "dst/d/x2"}));  // where it actually went

    // the undo moves back exactly that, and leaves what was there before
    auto back = zt::run_transfer(move_back_request(run.moved()));
    EXPECT_TRUE(back.errors().empty());
    EXPECT_EQ(read_file(t / "src/d/a"), "A");
    EXPECT_EQ(read_file(t / "src/d/s/b"), "B");
    EXPECT_EQ(read_file(t / "src/d/x"), "X");
    EXPECT_EQ(read_file(t / "dst/d/there"), "was there");
    EXPECT_EQ(read_file(t / "dst/d/x"), "old x");
    EXPECT_FALSE(fs::exists(t / "dst/d/a"));
    EXPECT_FALSE(fs::exists(t / "dst/d/s"));
    EXPECT_FALSE(fs::exists(t / "dst/d/x2"));
}

TEST(MovedPairs, FailedAndSkippedItemsAreNotRecorded) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    write_file(t / "src/b", "B");
    write_file(t / "dst/b", "old");
    // Three outcomes in one run: a moves, b is skipped at the conflict, and missing fails. A pair
    // for b would make the undo carry the old dst/b, which was never moved, to the source.
    auto run =
        zt::run_transfer(zt::move_req({t / "src/a", t / "src/b", t / "src/missing"}, t / "dst"), always(ctl::Skip{}));
    auto moved = run.moved();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].source, t / "src/a");
}

TEST(MovedPairs, TheMoveBackClosureRunsOnItsOwnThread) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    auto run = zt::run_transfer(zt::move_req({t / "src/a"}, t / "dst"));
    JobHandle h = start_move_back_job(run.moved());
    JobMessage m;
    // Waits for the job's end: the loop stops when the channel has no more to give, and only then
    // can the files be checked.
    while (h.messages.recv(m) == tf::RecvStatus::Value) {}
    EXPECT_EQ(read_file(t / "src/a"), "A");
    EXPECT_FALSE(fs::exists(t / "dst/a"));
}

TEST(Titles, HandleTitlesFollowTheLibraryLanguage) {
    zt::TempDir t;
    {
        EnglishTexts en;
        // With no sources the job has nothing to move, and its title can be read from the handle
        // at once. The first argument chooses between move and copy.
        auto h = start_transfer_job(true, {}, t.path(), false);
        EXPECT_EQ(h.title, "Move in progress");
        (void)zt::drain_job(std::move(h));  // only its end matters: the workers end before their folder goes
    }
    // The guard's scope has ended, so this handle gets its title in the language that was set
    // before.
    auto h = start_transfer_job(false, {}, t.path(), false);
    EXPECT_EQ(h.title, "Copie en cours");
    (void)zt::drain_job(std::move(h));  // its messages are not looked at, only its end
}
