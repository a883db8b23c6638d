// Copying members of a browsed archive out to a folder: the folder pass, the zip lookups,
// the one 7z pass, the messages and what stays on disk.
#include "archive/copy_out_job.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive_jobs_support.h"
#include "support/archive_make.h"
#include "support/files.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"
#include "util/lang.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::JobMessages;
using test::make_zip;
using test::read_file;
using test::run_in;
using test::write_file;

// Runs the copy job's body through the shared test runner and gathers the messages it sends. The
// fixture does not create the destination folder, so a test that needs something there beforehand
// makes it itself, and in the others the job has to create it.
class CopyOut : public ::testing::Test {
protected:
    test::LanguageGuard english_{1};

    // There are two ways to steer the job: `before` carries control messages prepared in advance,
    // as the pause test uses it, and `hook` is handed the sender so that a test can send one while
    // the job runs, as the cancel test does.
    JobMessages copy(const fs::path& archive, const std::vector<ArchiveCopyItem>& items,
                     const std::function<void(tf::Sender<zembops::JobControl>&)>& hook = {},
                     const std::vector<zembops::JobControl>& before = {}) {
        return test::run_body(
            [&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control, const ArchiveJobHooks& hooks) {
                copy_from_archive_thread(out, control, archive, dest_, items, hooks);
            },
            hook, before);
    }
    // The first argument is the member's name as the archive's rows show it, the second its place
    // below the destination. The two are independent, so a member can land under another path than
    // its own.
    ArchiveCopyItem file(const std::string& inner, const std::string& rel) { return {inner, dest_ / rel, false}; }
    ArchiveCopyItem folder(const std::string& inner, const std::string& rel) { return {inner, dest_ / rel, true}; }

    // tmp_ has to stay declared before dest_, because members are initialised in order of
    // declaration and dest_ is built from it.
    test::TempDir tmp_;
    fs::path dest_ = tmp_ / "dest";
};

// Five items give a total of three, since folders are not counted as files. Two files land and the
// missing one is reported under its destination path, so files done and errors add up to the
// total.
TEST_F(CopyOut, ZipMembersAndFoldersLandAndAMissingMemberFailsAlone) {
    make_zip(tmp_ / "a.zip", {{"docs/", ""}, {"docs/x.txt", "x"}, {"docs/empty/", ""}, {"top.txt", "top"}});
    fs::create_directories(dest_);
    // The older content is longer than the new "top", so a write that did not cut the file down
    // would leave a visible tail.
    write_file(dest_ / "top.txt", "older, longer content");
    const JobMessages m = copy(
        tmp_ / "a.zip", {folder("docs", "docs"), file("docs/x.txt", "docs/x.txt"), folder("docs/empty", "docs/empty"),
                         file("top.txt", "top.txt"), file("gone.txt", "gone.txt")});
    ASSERT_TRUE(m.started());
    EXPECT_EQ(m.started()->files_total, 3u);
    EXPECT_EQ(m.started()->bytes_total, 0u);
    EXPECT_EQ(read_file(dest_ / "docs/x.txt"), "x");
    EXPECT_EQ(read_file(dest_ / "top.txt"), "top");
    EXPECT_TRUE(fs::is_directory(dest_ / "docs/empty"));
    ASSERT_EQ(m.errors().size(), 1u);
    EXPECT_EQ(m.errors()[0].path, dest_ / "gone.txt");
    EXPECT_EQ(m.finished().files_done, 2u);
    EXPECT_EQ(m.finished().error_count, 1u);
    // The byte counts stay zero throughout, because this job measures its progress in files only.
    for (const auto& p : m.progress()) {
        EXPECT_EQ(p.bytes_done, 0u);
        EXPECT_EQ(p.bytes_total, 0u);
        EXPECT_EQ(p.files_total, 3u);
    }
    // The existing "top.txt" was replaced without a question being sent to the user.
    EXPECT_TRUE(m.of<test::zm::Conflict>().empty());
}

TEST_F(CopyOut, AMemberThatFailsMidwayLeavesNothingUnderItsNameAndAnOlderFileIntact) {
    // Its bytes damaged in the archive: the read fails once some of them were written.
    std::string big(80'000, 'a');
    // Fills the text with repeatable pseudo-random letters from a fixed seed; the 32-bit
    // arithmetic wraps by design. The first step gives x = 1015568748, whose top byte is 60, and
    // 60 % 26 = 8 makes the letter "i". Plain repeated letters would deflate to far less than the
    // 20,000 bytes that the damage below skips.
    std::uint32_t x = 1;
    for (char& c : big) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>('a' + (x >> 24) % 26);
    }
    // The two methods fail differently. Damaged stored bytes still copy without complaint, so only
    // the checksum at the end can reveal them, while damaged deflate data may stop decoding
    // partway.
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored" : "deflated");
        fs::remove_all(dest_);
        make_zip(tmp_ / "a.zip", {{"big.txt", big}, {"new.txt", big}, {"ok.txt", "fine"}}, stored);
        std::string bytes = read_file(tmp_ / "a.zip");
        // The middle of each damaged member's data (the local header and name come first).
        for (const std::string name : {"big.txt", "new.txt"}) {
            const auto at = bytes.find(name);  // the local header's name: the data follows
            ASSERT_NE(at, std::string::npos);
            // Inverting all bits makes sure that each of the 64 bytes changes. The offset of
            // 20,000 lies well inside the 80,000 stored bytes and also inside the deflated data,
            // which for 26 evenly spread letters stays above half that size.
            for (std::size_t k = 0; k < 64; ++k) bytes[at + 20'000 + k] = static_cast<char>(~bytes[at + 20'000 + k]);
        }
        write_file(tmp_ / "bad.zip", bytes);
        write_file(dest_ / "big.txt", "older");
        const JobMessages m =
            copy(tmp_ / "bad.zip", {file("big.txt", "big.txt"), file("new.txt", "new.txt"), file("ok.txt", "ok.txt")});
        // A set is used because the test fixes which files fail, not the order in which the errors
        // arrive.
        std::set<fs::path> failed;
        for (const auto& e : m.errors()) failed.insert(e.path);
        EXPECT_EQ(failed, (std::set<fs::path>{dest_ / "big.txt", dest_ / "new.txt"}));
        // The older file survives only if the new bytes are kept elsewhere until the member has
        // been read whole. The check for temporaries further down makes sure that the unfinished
        // copy is removed too.
        EXPECT_EQ(read_file(dest_ / "big.txt"), "older");
        EXPECT_FALSE(fs::exists(dest_ / "new.txt"));
        EXPECT_EQ(read_file(dest_ / "ok.txt"), "fine");
        EXPECT_TRUE(test::no_temporaries(dest_));
    }
}

// The archive stores names with ".", ".." and a backslash, while the items ask for the cleaned
// forms: "a/b/../c.txt" is requested as "a/c.txt". The lookup must clean names in the same way as
// the listing, or rows the user can see could not be copied.
TEST_F(CopyOut, MembersAreFoundByTheNamesTheRowsShow) {
    make_zip(tmp_ / "dots.zip", {{"ok/./fine.txt", "fine"}, {"a/b/../c.txt", "c"}, {"dir\\w.txt", "w"}});
    const JobMessages m = copy(tmp_ / "dots.zip",
                               {file("ok/fine.txt", "fine.txt"), file("a/c.txt", "c.txt"), file("dir/w.txt", "w.txt")});
    EXPECT_TRUE(m.errors().empty());
    EXPECT_EQ(m.finished().files_done, 3u);
    EXPECT_EQ(read_file(dest_ / "fine.txt"), "fine");
    EXPECT_EQ(read_file(dest_ / "c.txt"), "c");
    EXPECT_EQ(read_file(dest_ / "w.txt"), "w");
}

// The folder pass comes before the archive's kind is judged, so the folders exist although nothing
// can be read. "d/e" is not an item of its own; it is made as the parent of the requested file.
TEST_F(CopyOut, AnArchiveOfNoKindStillGetsItsFoldersAndOneError) {
    write_file(tmp_ / "notes.txt", "x");
    const JobMessages m = copy(tmp_ / "notes.txt", {folder("d", "d"), file("d/e/f.txt", "d/e/f.txt")});
    // Exactly three messages: the start, one error and the end. The error carries the archive's
    // path, not the member's, because the whole archive failed and not one file.
    ASSERT_EQ(m.all.size(), 3u);
    EXPECT_EQ(m.started()->files_total, 1u);
    ASSERT_EQ(m.errors().size(), 1u);
    EXPECT_EQ(m.errors()[0].path, tmp_ / "notes.txt");
    EXPECT_EQ(m.errors()[0].error, "Unsupported archive format.");
    EXPECT_EQ(m.finished().files_done, 0u);
    EXPECT_EQ(m.finished().error_count, 1u);
    EXPECT_TRUE(fs::is_directory(dest_ / "d"));
    EXPECT_TRUE(fs::is_directory(dest_ / "d/e"));
}

// A job without files still sends its start and end, with no progress between them, so a receiver
// that waits for the end is not left hanging.
TEST_F(CopyOut, OnlyEmptyFoldersGiveStartedAndFinishedWithNothingCounted) {
    make_zip(tmp_ / "a.zip", {{"e/", ""}});
    const JobMessages m = copy(tmp_ / "a.zip", {folder("e", "e")});
    ASSERT_EQ(m.all.size(), 2u);
    EXPECT_EQ(m.started()->files_total, 0u);
    EXPECT_EQ(m.finished().files_done, 0u);
    EXPECT_EQ(m.finished().error_count, 0u);
    EXPECT_TRUE(fs::is_directory(dest_ / "e"));
}

// Two folders fail for different reasons: a file already stands where one should go, and the other
// leads out of the destination through "..". Neither stops the rest: the file in the way keeps its
// content, nothing is made outside, and "docs/x.txt" is still copied.
TEST_F(CopyOut, AFolderThatCannotBeMadeIsAnErrorOfItsOwn) {
    make_zip(tmp_ / "a.zip", {{"docs/", ""}, {"docs/empty/", ""}, {"docs/x.txt", "x"}});
    fs::create_directories(dest_ / "docs");
    write_file(dest_ / "docs/empty", "a file in the way");
    const JobMessages m = copy(
        tmp_ / "a.zip", {folder("docs", "docs"), folder("docs/empty", "docs/empty"), file("docs/x.txt", "docs/x.txt"),
                         ArchiveCopyItem{"docs/empty", dest_ / ".." / "up", true}});
    ASSERT_EQ(m.errors().size(), 2u);
    EXPECT_EQ(m.errors()[0].path, dest_ / "docs/empty");
    EXPECT_NE(m.errors()[0].error.find("os error"), std::string::npos) << m.errors()[0].error;
    EXPECT_EQ(m.errors()[1].path, dest_ / ".." / "up");
    EXPECT_EQ(read_file(dest_ / "docs/empty"), "a file in the way");
    EXPECT_FALSE(fs::exists(tmp_ / "up"));
    EXPECT_EQ(read_file(dest_ / "docs/x.txt"), "x");
    EXPECT_EQ(m.finished().files_done, 1u);
    EXPECT_EQ(m.finished().error_count, 2u);
}

// The first entry is not selected but lies ahead of the second, so its data has to be passed over
// correctly. An error there would show as the first entry's content in "2second.txt" or as an
// unwanted "1first.txt".
TEST_F(CopyOut, SevenZipSelectedEntriesGetTheirOwnContentInOnePass) {
    write_file(tmp_ / "src/1first.txt", "the first entry of the block");
    write_file(tmp_ / "src/2second.txt", "the second entry");
    write_file(tmp_ / "src/empty.txt", "");
    const fs::path a = test::make_7z(tmp_ / "a.7z", tmp_ / "src");
    const JobMessages m = copy(a, {file("2second.txt", "2second.txt"), file("empty.txt", "empty.txt"),
                                   file("not-there.txt", "not-there.txt")});
    EXPECT_EQ(read_file(dest_ / "2second.txt"), "the second entry");
    EXPECT_FALSE(fs::exists(dest_ / "1first.txt"));
    ASSERT_TRUE(fs::exists(dest_ / "empty.txt"));
    EXPECT_EQ(fs::file_size(dest_ / "empty.txt"), 0u);
    EXPECT_FALSE(fs::exists(dest_ / "not-there.txt"));
    // A name that the 7z pass never meets is not reported: it counts in the total of 3 but neither
    // as done nor as an error. The zip path differs, since there a missing member gives an error
    // of its own.
    EXPECT_TRUE(m.errors().empty());
    EXPECT_EQ(m.started()->files_total, 3u);
    EXPECT_EQ(m.finished().files_done, 2u);
    EXPECT_EQ(m.finished().error_count, 0u);
}

TEST_F(CopyOut, SevenZipNamesWithBackslashesMatchSlashedNames) {
    write_file(tmp_ / "src/b.txt", "b");
    const fs::path a = tmp_ / "bs.7z";
    // Stores the file under a name with one backslash. The four in the C++ literal are two in the
    // argument, which bsdtar's substitution reads as one literal backslash.
    run_in(tmp_ / "src", {"bsdtar", "-s", "|^b.txt$|sub\\\\b.txt|", "--format", "7zip", "-cf", a.string(), "b.txt"});
    const JobMessages m = copy(a, {folder("sub", "sub"), file("sub/b.txt", "sub/b.txt")});
    EXPECT_EQ(read_file(dest_ / "sub/b.txt"), "b");
    EXPECT_EQ(m.finished().files_done, 1u);
}

// The same obstacles are set up for 7z and zip, which are copied along different paths. A folder
// in the place of "a.txt" fails that file alone, and a link in the place of "b.txt" must be
// replaced itself: writing through it would change "victim.txt".
TEST_F(CopyOut, ADestinationThatIsAFolderFailsAloneAndAPlantedLinkIsReplaced) {
    write_file(tmp_ / "src/a.txt", "a");
    write_file(tmp_ / "src/b.txt", "b");
    const fs::path seven = test::make_7z(tmp_ / "ab.7z", tmp_ / "src");
    make_zip(tmp_ / "ab.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    for (const fs::path& archive : {seven, tmp_ / "ab.zip"}) {
        fs::remove_all(dest_);
        fs::create_directories(dest_ / "a.txt");
        write_file(tmp_ / "victim.txt", "keep me");
        fs::create_symlink(tmp_ / "victim.txt", dest_ / "b.txt");
        const JobMessages m = copy(archive, {file("a.txt", "a.txt"), file("b.txt", "b.txt")});
        ASSERT_EQ(m.errors().size(), 1u) << archive;
        EXPECT_EQ(m.errors()[0].path, dest_ / "a.txt");
        EXPECT_NE(m.errors()[0].error.find("os error"), std::string::npos);
        EXPECT_TRUE(fs::is_directory(dest_ / "a.txt"));
        EXPECT_EQ(read_file(tmp_ / "victim.txt"), "keep me");
        EXPECT_FALSE(test::is_symlink(dest_ / "b.txt"));
        EXPECT_EQ(read_file(dest_ / "b.txt"), "b");
        EXPECT_EQ(m.finished().files_done, 1u);
        EXPECT_TRUE(test::no_temporaries(dest_));
    }
}

// The first path begins with the destination but leaves it again through "..", so comparing the
// beginnings of the paths would not be enough to refuse it. The second lies beside the
// destination.
TEST_F(CopyOut, ItemsOutsideTheDestinationAreNeverWritten) {
    make_zip(tmp_ / "a.zip", {{"a.txt", "a"}});
    const JobMessages m = copy(tmp_ / "a.zip", {ArchiveCopyItem{"a.txt", dest_ / ".." / "escaped.txt", false},
                                                ArchiveCopyItem{"a.txt", tmp_ / "elsewhere.txt", false}});
    EXPECT_FALSE(fs::exists(tmp_ / "escaped.txt"));
    EXPECT_FALSE(fs::exists(tmp_ / "elsewhere.txt"));
    EXPECT_EQ(m.errors().size(), 1u);  // one name in the map: the later item wins
    EXPECT_EQ(m.finished().files_done, 0u);
}

TEST_F(CopyOut, ACancelDuringAMemberCompletesItAndCancelledIsLast) {
    const std::string big(2 << 20, 'z');
    write_file(tmp_ / "src/1big.bin", big);
    write_file(tmp_ / "src/2small.txt", "small");
    const fs::path seven = test::make_7z(tmp_ / "big.7z", tmp_ / "src");
    run_in(tmp_ / "src", {"zip", "-q", "../big.zip", "1big.bin", "2small.txt"});
    for (const fs::path& archive : {seven, tmp_ / "big.zip"}) {
        fs::remove_all(dest_);
        int calls = 0;
        const JobMessages m = copy(archive, {file("1big.bin", "1big.bin"), file("2small.txt", "2small.txt")},
                                   [&](tf::Sender<zembops::JobControl>& c) {
                                       // The hook can run more than once, so the counter lets only
                                       // the first call send the cancel.
                                       if (calls++ == 0) c.send(zembops::ctl::Cancel{});
                                   });
        EXPECT_TRUE(m.last_is<test::zm::Cancelled>()) << archive;
        EXPECT_TRUE(m.of<test::zm::Finished>().empty());
        ASSERT_EQ(m.progress().size(), 1u);
        // The member being written when the cancel came is complete; the other is absent.
        const fs::path written = m.progress()[0].current;
        // The progress message tells which member was being written, so the test accepts either
        // order of the entries in the archive. A cancel takes effect between members, so the one
        // under way must have its full content.
        EXPECT_EQ(read_file(written), written.filename() == "1big.bin" ? big : "small");
        const fs::path other = dest_ / (written.filename() == "1big.bin" ? "2small.txt" : "1big.bin");
        EXPECT_FALSE(fs::exists(other));
    }
}

// In both runs the controls come in advance. Resume lets the paused job finish its file; Cancel
// has to be noticed during the pause, which shows that a paused job goes on reading its controls.
TEST_F(CopyOut, PauseHoldsUntilResumeAndCancelWhilePausedStops) {
    make_zip(tmp_ / "a.zip", {{"a.txt", "a"}});
    const JobMessages resumed =
        copy(tmp_ / "a.zip", {file("a.txt", "a.txt")}, {}, {zembops::ctl::Pause{}, zembops::ctl::Resume{}});
    EXPECT_EQ(resumed.finished().files_done, 1u);
    // Clears the file left by the first run; otherwise the last check would find it and blame the
    // cancelled run.
    fs::remove_all(dest_);
    const JobMessages stopped =
        copy(tmp_ / "a.zip", {file("a.txt", "a.txt")}, {}, {zembops::ctl::Pause{}, zembops::ctl::Cancel{}});
    EXPECT_TRUE(stopped.last_is<test::zm::Cancelled>());
    EXPECT_FALSE(fs::exists(dest_ / "a.txt"));
}

TEST_F(CopyOut, TheStartRunsOnItsOwnThreadUnderTheRunningTitle) {
    make_zip(tmp_ / "a.zip", {{"a.txt", "a"}});
    zembops::JobHandle h = spawn_extract_job(tmp_ / "a.zip", dest_, {file("a.txt", "a.txt")});
    EXPECT_EQ(h.title, "Extraction in progress");
    // Receiving until the channel gives no more values also waits for the job, so the checks below
    // run after its last message.
    JobMessages m;
    zembops::JobMessage msg;
    while (h.messages.recv(msg) == tf::RecvStatus::Value) m.all.push_back(msg);
    EXPECT_EQ(m.finished().files_done, 1u);
    EXPECT_EQ(read_file(dest_ / "a.txt"), "a");
}

}  // namespace
}  // namespace tf
