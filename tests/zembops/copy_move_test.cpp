// Real copies and moves on temporary trees. The tests run as root: permission failures are injected through
// TransferHooks instead of chmod.
#include "zembops/copy_move.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include "support/language_guard.h"
#include "util/clock.h"
#include "zembops/checksum/checksum.h"
#include "zembops_test_util.h"

using namespace zembops;
using zt::read_file;
using zt::write_file;
namespace fs = std::filesystem;

namespace {

// Sets language 1 for its lifetime, for tests that compare whole English messages.
struct EnglishTexts : tf::test::LanguageGuard {
    EnglishTexts() : LanguageGuard(1) {}
};

using zt::always;

// Gives the listed answers one per question, whatever the path. Once they run out it answers
// CancelAll, so an unexpected extra question ends the job instead of repeating forever. The list
// and the position are shared, so copies of the returned function continue from the same place
// instead of starting again at the first answer.
zt::Answerer sequence(std::vector<JobControl> answers) {
    auto shared = std::make_shared<std::vector<JobControl>>(std::move(answers));
    auto pos = std::make_shared<std::size_t>(0);
    return [shared, pos](const fs::path&) {
        if (*pos >= shared->size()) return JobControl{ctl::CancelAll{}};
        return (*shared)[(*pos)++];
    };
}

}  // namespace

// --- plain copies ---

TEST(CopyJob, CopiesATreeAndCountsOnlyFiles) {
    zt::TempDir t;
    write_file(t / "src/d/a", "1");
    write_file(t / "src/d/sub/b", "22");
    fs::create_directories(t / "src/d/empty");
    auto run = zt::run_transfer(zt::copy_req({t / "src/d"}, t / "dst"));
    // The three folders d, sub and empty are not counted; the bytes are 1 + 2.
    EXPECT_EQ(run.started()->files_total, 2u);
    EXPECT_EQ(run.started()->bytes_total, 3u);
    EXPECT_EQ(run.finished()->files_done, 2u);
    EXPECT_EQ(read_file(t / "dst/d/sub/b"), "22");
    EXPECT_TRUE(fs::is_directory(t / "dst/d/empty"));
}

TEST(CopyJob, ASourceWithoutFileNameGivesNothing) {
    // The root has no last name component, so there is no name to create under the destination.
    // The job still sends its Started and Finished, and those two are the only messages.
    auto run = zt::run_transfer(zt::copy_req({"/"}, "/nonexistent-dest"));
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.started()->files_total, 0u);
    EXPECT_EQ(run.finished()->files_done, 0u);
    EXPECT_EQ(run.messages.size(), 2u);
}

TEST(CopyJob, AMissingSourceIsAnItemError) {
    zt::TempDir t;
    auto run = zt::run_transfer(zt::copy_req({t / "nope"}, t / "dst"));
    // A source that cannot be found does not abort the job: it is reported as an item and counted
    // in Finished.
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(run.errors()[0].path, t / "nope");
    EXPECT_EQ(run.finished()->error_count, 1u);
}

TEST(CopyJob, CopyingOntoAnExistingFolderMergesAndAsksOnlyForExistingFiles) {
    zt::TempDir t;
    write_file(t / "src/d/new", "n");
    write_file(t / "src/d/both", "src");
    write_file(t / "dst/d/both", "old");
    write_file(t / "dst/d/keep", "k");
    // Without an answerer given, questions are answered with Skip.
    auto run = zt::run_transfer(zt::copy_req({t / "src/d"}, t / "dst"));
    ASSERT_EQ(run.conflicts.size(), 1u);
    EXPECT_EQ(run.conflicts[0], t / "dst/d/both");
    EXPECT_EQ(read_file(t / "dst/d/new"), "n");
    EXPECT_EQ(read_file(t / "dst/d/both"), "old");  // skipped
    EXPECT_EQ(read_file(t / "dst/d/keep"), "k");
}

// Inside a copied folder each message names the item it is about: progress and a failed
// copy the source, a folder that cannot be had its destination, then every file meant for
// it by its source.
TEST(CopyJob, MessagesInsideAFolderNameTheirOwnItems) {
    EnglishTexts english;
    zt::TempDir t;
    write_file(t / "src/d/ok1", "1");
    write_file(t / "src/d/fails", "22");
    write_file(t / "src/d/sub/x", "333");
    write_file(t / "src/d/sub/deeper/y", "4444");
    write_file(t / "src/d/ok2", "55555");
    write_file(t / "dst/d/sub", "a file where the folder goes");
    TransferHooks hooks;
    // Fails one file after its data is written, the latest point where a copy can leave something
    // behind. The checks at the end of the test look for both the destination and its temporary
    // file.
    hooks.after_data_copied = [&](const Path& dest) -> tf::Result<void> {
        if (dest == t / "dst/d/fails") return std::unexpected(tf::os_error(EIO));
        return {};
    };
    auto run = zt::run_transfer(zt::copy_req({t / "src/d"}, t / "dst"), {}, hooks);

    std::map<fs::path, std::string> errors;
    // Keyed by path, so two errors for one item would collapse into one entry. The error_count of
    // 5 checked further down would then disagree with the map.
    for (const auto& e : run.errors()) errors[e.path] = e.error;
    EXPECT_EQ(errors.size(), 5u);
    EXPECT_NE(errors[t / "src/d/fails"].find("os error 5"), std::string::npos) << errors[t / "src/d/fails"];
    EXPECT_EQ(errors[t / "dst/d/sub"], "An item that is not a folder stands where the folder goes at the destination.");
    // The folder below the blocked one gets its own error under its destination path, with a
    // different text: here the parent is missing, while at "sub" something stands in the way.
    EXPECT_EQ(errors[t / "dst/d/sub/deeper"], "Its destination folder could not be created.");
    EXPECT_EQ(errors[t / "src/d/sub/x"], "Its destination folder could not be created.");
    EXPECT_EQ(errors[t / "src/d/sub/deeper/y"], "Its destination folder could not be created.");

    std::set<fs::path> reported;
    for (const auto& p : run.all<msg::Progress>()) reported.insert(p.current);
    // Only finished files appear as the current item; the failed one and those without a folder do
    // not.
    EXPECT_EQ(reported, (std::set<fs::path>{t / "src/d/ok1", t / "src/d/ok2"}));
    EXPECT_EQ(run.finished()->files_done, 2u);
    EXPECT_EQ(run.finished()->error_count, 5u);
    EXPECT_EQ(read_file(t / "dst/d/ok2"), "55555");
    // Looks at the name itself without following a link, so a dangling link left there would be
    // noticed too.
    EXPECT_FALSE(zt::exists_nofollow(t / "dst/d/fails"));
    EXPECT_TRUE(zt::temp_leftovers(t / "dst").empty());
}

// The files copied the quick way tell their progress at a pace; with a clock that stands
// still only the first goes at once, and every other message (a question, an error, the
// end) comes after a progress that counts exactly the files done before it, in the order
// the plan takes them.
TEST(CopyJob, PacedProgressCountsEveryFileDoneBeforeEachOtherMessage) {
    // Nothing in the test moves this clock forward, so no progress message can be released by time
    // passing.
    tf::ManualClock still;
    zt::TempDir t;
    // File number i holds i + 1 bytes, so the byte sum grows by a different amount at each step
    // and shows which files were counted, not just how many. Names are padded to two digits.
    for (int i = 0; i < 30; ++i)
        write_file(t / "src/d" / ((i < 10 ? "f0" : "f") + std::to_string(i)), std::string(i + 1, 'x'));
    write_file(t / "dst/d/f10", "taken");     // a question, answered Skip
    fs::create_directories(t / "dst/d/f20");  // an error: a folder in the way
    const TransferRequest req = zt::copy_req({t / "src/d"}, t / "dst");

    // What the window must read before the question, before the error and at the end.
    std::map<fs::path, std::pair<std::uint64_t, std::uint64_t>> expected;  // source -> files, bytes
    std::uint64_t files = 0, bytes = 0;
    // The order inside a folder is whatever the plan says, so the expected counts are found by
    // walking the same plan the job follows instead of assuming sorted names.
    for (const TransferItem& item : plan_transfer(req)) {
        if (item.is_dir) continue;
        const std::string name = tf::path_utf8(item.source.filename());
        if (name == "f10" || name == "f20") {
            // Holds the counts before this file. The file itself is not added, as it will be
            // skipped or fail.
            expected[item.source] = {files, bytes};
            continue;
        }
        ++files;
        bytes += item.size;
    }
    // 30 files less the one skipped and the one that fails.
    ASSERT_EQ(files, 28u);

    auto run = zt::run_transfer(req);
    std::uint64_t seen_files = 0, seen_bytes = 0;
    std::size_t progress_messages = 0, checked = 0;
    for (const JobMessage& m : run.messages) {
        if (const auto* p = std::get_if<msg::Progress>(&m)) {
            ++progress_messages;
            // Remembers the latest counts a reader of the messages would have at this point; the
            // other branches compare them with what the plan predicts.
            seen_files = p->files_done;
            seen_bytes = p->bytes_done;
        } else if (const auto* c = std::get_if<msg::Conflict>(&m)) {
            ASSERT_EQ(c->destination, t / "dst/d/f10");
            EXPECT_EQ(std::pair(seen_files, seen_bytes), expected.at(t / "src/d/f10"));
            ++checked;
        } else if (const auto* e = std::get_if<msg::ItemError>(&m)) {
            // Named by its source, though the obstacle is at the destination.
            ASSERT_EQ(e->path, t / "src/d/f20") << e->error;
            EXPECT_EQ(std::pair(seen_files, seen_bytes), expected.at(t / "src/d/f20"));
            ++checked;
        } else if (const auto* f = std::get_if<msg::Finished>(&m)) {
            EXPECT_EQ(f->files_done, 28u);
            EXPECT_EQ(std::pair(seen_files, seen_bytes), std::pair(files, bytes));
            ++checked;
        }
    }
    // One question, one error and one end: if any of them were absent, its comparison above would
    // have been passed over unnoticed.
    EXPECT_EQ(checked, 3u);
    // The first file, the held counts before the question and the error, the last file.
    EXPECT_LE(progress_messages, 4u);
    EXPECT_EQ(read_file(t / "dst/d/f29"), std::string(30, 'x'));
    EXPECT_EQ(read_file(t / "dst/d/f10"), "taken");
}

// --- the six conflict answers ---

TEST(ConflictAnswers, ReplaceOverwritesThroughATemporaryFile) {
    zt::TempDir t;
    write_file(t / "src/a", "new content");
    write_file(t / "dst/a", "old");
    // Taken before the job, because a file truncated and rewritten in place would keep its inode
    // and look the same by content alone.
    auto old_inode = zt::inode_of(t / "dst/a");
    auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"), always(ctl::Replace{}));
    EXPECT_EQ(run.conflicts.size(), 1u);
    EXPECT_EQ(read_file(t / "dst/a"), "new content");
    EXPECT_NE(zt::inode_of(t / "dst/a"), old_inode);  // renamed over, not truncated
    EXPECT_EQ(run.finished()->files_done, 1u);
    EXPECT_TRUE(zt::temp_leftovers(t.path()).empty());
}

// A small file is copied before its destination is looked at (the link that never replaces
// finds the name taken), a large one after: both ask once and answer alike.
TEST(ConflictAnswers, SmallAndLargeFilesAskOnceAndAnswerAlike) {
    struct Case {
        const char* name;
        JobControl answer;
        const char* at_a;  // what dst/a holds afterwards: "old" or "new"
        bool renamed;      // the copy is at dst/a (2)
    } cases[] = {
        {"replace", ctl::Replace{}, "new", false},
        {"skip", ctl::Skip{}, "old", false},
        {"rename", ctl::Rename{"a (2)"}, "old", true},
    };
    for (const Case& c : cases) {
        // 3 bytes and 3 MiB, one size for each of the two ways a file is copied.
        for (const std::size_t size : {std::size_t{3}, std::size_t{3} << 20}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size));
            zt::TempDir t;
            const std::string data = zt::random_bytes(size, 9);
            write_file(t / "src/a", data);
            write_file(t / "dst/a", "old");
            auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"), always(c.answer));
            EXPECT_EQ(run.conflicts, std::vector<fs::path>{t / "dst/a"});
            // Converted to a string because comparing two char pointers would compare addresses,
            // not text.
            EXPECT_EQ(read_file(t / "dst/a"), std::string(c.at_a) == "new" ? data : "old");
            EXPECT_EQ(fs::exists(t / "dst/a (2)"), c.renamed);
            if (c.renamed) EXPECT_EQ(read_file(t / "dst/a (2)"), data);
            EXPECT_TRUE(run.errors().empty());
            // A skipped file is not counted as done, and it is not an error either.
            EXPECT_EQ(run.finished()->files_done, std::string(c.name) == "skip" ? 0u : 1u);
            EXPECT_TRUE(zt::temp_leftovers(t.path()).empty());
        }
    }
}

TEST(ConflictAnswers, ReplaceAllAsksOnce) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    write_file(t / "src/b", "B");
    write_file(t / "dst/a", "old");
    write_file(t / "dst/b", "old");
    // The answerer would reply to a second question as well, so the single conflict below proves
    // that none was asked.
    auto run = zt::run_transfer(zt::copy_req({t / "src/a", t / "src/b"}, t / "dst"), always(ctl::ReplaceAll{}));
    EXPECT_EQ(run.conflicts.size(), 1u);
    EXPECT_EQ(read_file(t / "dst/a"), "A");
    EXPECT_EQ(read_file(t / "dst/b"), "B");
    EXPECT_EQ(run.finished()->files_done, 2u);
}

TEST(ConflictAnswers, SkipLeavesTheDestination) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    write_file(t / "src/b", "B");
    write_file(t / "dst/a", "old");
    auto run = zt::run_transfer(zt::copy_req({t / "src/a", t / "src/b"}, t / "dst"), always(ctl::Skip{}));
    EXPECT_EQ(read_file(t / "dst/a"), "old");
    EXPECT_EQ(read_file(t / "dst/b"), "B");
    // Only b counts: it had no conflict and is copied although a was skipped.
    EXPECT_EQ(run.finished()->files_done, 1u);
    EXPECT_TRUE(run.errors().empty());
}

TEST(ConflictAnswers, SkipAllSkipsEveryLaterConflictSilently) {
    zt::TempDir t;
    for (auto n : {"a", "b", "c"}) write_file(t / "src" / n, "new");
    write_file(t / "dst/a", "old");
    write_file(t / "dst/c", "old");
    // The answer covers later conflicts, not later files: b is free at the destination and is
    // copied between the two skipped ones.
    auto run =
        zt::run_transfer(zt::copy_req({t / "src/a", t / "src/b", t / "src/c"}, t / "dst"), always(ctl::SkipAll{}));
    EXPECT_EQ(run.conflicts.size(), 1u);
    EXPECT_EQ(read_file(t / "dst/a"), "old");
    EXPECT_EQ(read_file(t / "dst/c"), "old");
    EXPECT_EQ(read_file(t / "dst/b"), "new");
    EXPECT_EQ(run.finished()->files_done, 1u);
}

TEST(ConflictAnswers, RenameCopiesUnderTheNewName) {
    zt::TempDir t;
    write_file(t / "src/a", "new");
    write_file(t / "dst/a", "old");
    auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"), always(ctl::Rename{"a (2)"}));
    EXPECT_EQ(read_file(t / "dst/a"), "old");
    EXPECT_EQ(read_file(t / "dst/a (2)"), "new");
    EXPECT_EQ(run.finished()->files_done, 1u);
}

TEST(ConflictAnswers, AnInvalidRenameIsRefusedAndTheQuestionAskedAgain) {
    zt::TempDir t;
    write_file(t / "src/a", "new");
    write_file(t / "dst/a", "old");
    // Five names that must be refused, then a good one. An absolute name matters because joining
    // it to the folder would replace the whole path, and "x/y" would lead into a subfolder.
    auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"),
                                sequence({ctl::Rename{""}, ctl::Rename{"."}, ctl::Rename{".."},
                                          ctl::Rename{"/etc/passwd"}, ctl::Rename{"x/y"}, ctl::Rename{"fine"}}));
    EXPECT_EQ(run.conflicts.size(), 6u);
    // Each repeated question is still about the original destination; a refused name changes
    // nothing.
    for (const auto& c : run.conflicts) EXPECT_EQ(c, t / "dst/a");
    EXPECT_EQ(read_file(t / "dst/fine"), "new");
    EXPECT_EQ(read_file(t / "dst/a"), "old");
    EXPECT_FALSE(fs::exists(t / "dst/x"));
}

// Typed names by the rules of the folder they go into, whatever the system: '\' and ':'
// are plain characters of a name in a '/'-separated folder (a server's, or Linux's), a
// separator and a stream's mark in a folder of a system of drives, which also refuses the
// names its calls would cut (a dot or a space at the end), the wildcard and redirection
// characters, and device names, which open a device instead of making an item.
TEST(NewNames, EachFolderSyntaxRefusesItsOwnSeparators) {
    using tf::PathSyntax;
    struct Case {
        std::string name;
        bool slash;  // valid in a '/'-separated folder
        bool drive;  // valid in a folder of a system of drives
    };
    // The name with a zero byte is given its length, as the literal would otherwise end at "a".
    // Device names are matched without regard to case on the part before the first dot, with
    // spaces at its end ignored: "Nul .tar.gz" is refused, "x.nul" is not. COM1 is a device, COM10
    // an ordinary name.
    const Case cases[] = {
        {"plain.txt", true, true}, {"a\\b", true, false},
        {"a:b", true, false},      {"a/b", false, false},
        {"..", false, false},      {".", false, false},
        {"", false, false},        {std::string("a\0b", 3), false, false},
        {"report ", true, false},  {"report.", true, false},
        {"...", true, false},      {" report", true, true},
        {"a*b", true, false},      {"a?b", true, false},
        {"a\"b", true, false},     {"a<b", true, false},
        {"a>b", true, false},      {"a|b", true, false},
        {"CON", true, false},      {"con", true, false},
        {"nul.txt", true, false},  {"Nul .tar.gz", true, false},
        {"PRN", true, false},      {"aux.c", true, false},
        {"COM1", true, false},     {"lpt9.log", true, false},
        {"COM10", true, true},     {"console", true, true},
        {"nul_2.txt", true, true}, {"x.nul", true, true},
        {".hidden", true, true},   {"a.b.c", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_new_name(c.name, PathSyntax::Slash), c.slash);
        EXPECT_EQ(is_valid_new_name(c.name, PathSyntax::Drive), c.drive);
        // Without a syntax argument the rules of the local system apply.
        EXPECT_EQ(is_valid_new_name(c.name), tf::kLocalPathSyntax == PathSyntax::Slash ? c.slash : c.drive);
    }
}

TEST(ConflictAnswers, ARenameToAnExistingNameRaisesANewConflict) {
    zt::TempDir t;
    write_file(t / "src/a", "new");
    write_file(t / "dst/a", "old");
    write_file(t / "dst/b", "other");
    // The first new name is valid but taken, so the second question must be about dst/b and no
    // longer about dst/a. Neither existing file may be touched.
    auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"), sequence({ctl::Rename{"b"}, ctl::Rename{"c"}}));
    ASSERT_EQ(run.conflicts.size(), 2u);
    EXPECT_EQ(run.conflicts[1], t / "dst/b");
    EXPECT_EQ(read_file(t / "dst/b"), "other");
    EXPECT_EQ(read_file(t / "dst/c"), "new");
}

TEST(ConflictAnswers, CancelAllEndsTheJobWithCancelled) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    write_file(t / "src/b", "B");
    write_file(t / "dst/a", "old");
    auto run = zt::run_transfer(zt::copy_req({t / "src/a", t / "src/b"}, t / "dst"), always(ctl::CancelAll{}));
    // A job ends with either Cancelled or Finished, not both. The file b would have copied without
    // a question, so its absence shows that the job stopped at a.
    EXPECT_TRUE(run.cancelled());
    EXPECT_FALSE(run.finished());
    EXPECT_FALSE(fs::exists(t / "dst/b"));
}

TEST(ConflictAnswers, PauseAndResumeDuringTheQuestionAreIgnored) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    write_file(t / "dst/a", "old");
    auto [mtx, mrx] = tf::make_channel<JobMessage>();
    auto [ctx, crx] = tf::make_channel<JobControl>();
    auto req = zt::copy_req({t / "src/a"}, t / "dst");
    // The job gets its own thread because the test has to act while the question is open. The
    // reporter lives inside the lambda, so the message channel closes when the job returns.
    std::thread w([&, tx = std::move(mtx), rx = std::move(crx)]() mutable {
        JobReporter r(std::move(tx));
        transfer_job(req, r, rx);
    });
    JobMessage m;
    // Also stops when the channel closes, so a job that ends without asking cannot block the test
    // here.
    while (mrx.recv(m) == tf::RecvStatus::Value && !std::holds_alternative<msg::Conflict>(m)) {}
    // Controls are read in the order sent: neither of the first two may be taken as an answer, and
    // the job must still be waiting when Replace arrives.
    ctx.send(ctl::Pause{});
    ctx.send(ctl::Resume{});
    ctx.send(ctl::Replace{});
    while (mrx.recv(m) == tf::RecvStatus::Value && !std::holds_alternative<msg::Finished>(m)) {}
    // Joined before the file is read, so that the job is completely over.
    w.join();
    EXPECT_EQ(read_file(t / "dst/a"), "A");
}

TEST(ConflictAnswers, ClosedControlChannelDuringTheQuestionCancels) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    write_file(t / "dst/a", "old");
    auto [mtx, mrx] = tf::make_channel<JobMessage>();
    auto [ctx, crx] = tf::make_channel<JobControl>();
    auto req = zt::copy_req({t / "src/a"}, t / "dst");
    std::thread w([&, tx = std::move(mtx), rx = std::move(crx)]() mutable {
        JobReporter r(std::move(tx));
        transfer_job(req, r, rx);
    });
    JobMessage m;
    while (mrx.recv(m) == tf::RecvStatus::Value && !std::holds_alternative<msg::Conflict>(m)) {}
    // Replaces the only sender with an empty one, which closes the control channel while the job
    // waits for an answer. Without this rule a closed window would leave the job waiting forever.
    ctx = tf::Sender<JobControl>();
    // The messages are read until the channel closes, not just until Cancelled, so the job has
    // ended before the join.
    bool cancelled = false;
    while (mrx.recv(m) == tf::RecvStatus::Value) cancelled |= std::holds_alternative<msg::Cancelled>(m);
    w.join();
    EXPECT_TRUE(cancelled);
}

TEST(CopyJob, ACancelBeforeTheFirstItemCopiesNothing) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    auto [mtx, mrx] = tf::make_channel<JobMessage>();
    auto [ctx, crx] = tf::make_channel<JobControl>();
    // Both controls are queued before the job starts and it runs on this thread, so the outcome
    // does not depend on timing. A cancel must be obeyed even while the job is paused.
    ctx.send(ctl::Pause{});
    ctx.send(ctl::Cancel{});
    JobReporter r(std::move(mtx));
    transfer_job(zt::copy_req({t / "src/a"}, t / "dst"), r, crx);
    EXPECT_TRUE(r.ended());
    // Collected with try_recv, because r is still alive and may keep the channel open; a blocking
    // receive could wait forever.
    std::vector<JobMessage> msgs;
    JobMessage m;
    while (mrx.try_recv(m) == tf::RecvStatus::Value) msgs.push_back(m);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<msg::Cancelled>(msgs[1]));
    EXPECT_FALSE(fs::exists(t / "dst/a"));
}

// --- moves ---

TEST(MoveJob, AMoveOnOneFileSystemIsARename) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    // The same inode at the destination proves that the file was renamed and its data not copied.
    auto inode = zt::inode_of(t / "src/a");
    auto run = zt::run_transfer(zt::move_req({t / "src/a"}, t / "dst"));
    EXPECT_EQ(run.finished()->files_done, 1u);
    EXPECT_FALSE(fs::exists(t / "src/a"));
    EXPECT_EQ(zt::inode_of(t / "dst/a"), inode);
}

TEST(MoveJob, AMovedFolderTreeDisappearsFromTheSource) {
    zt::TempDir t;
    write_file(t / "src/d/a", "A");
    write_file(t / "src/d/s/b", "B");
    fs::create_directories(t / "src/d/empty/deeper");
    auto inode = zt::inode_of(t / "src/d/s/b");
    auto run = zt::run_transfer(zt::move_req({t / "src/d"}, t / "dst"));
    EXPECT_TRUE(run.errors().empty());
    // The folders are created anew at the destination while the files are renamed one by one, so
    // the emptied source folders, including those that held nothing, have to be removed
    // afterwards.
    EXPECT_FALSE(fs::exists(t / "src/d"));
    EXPECT_EQ(zt::inode_of(t / "dst/d/s/b"), inode);  // each file renamed
    EXPECT_TRUE(fs::is_directory(t / "dst/d/empty/deeper"));
}

TEST(MoveJob, AFailedFileKeepsItsFoldersTheOtherEmptiedOnesGo) {
    zt::TempDir t;
    write_file(t / "src/d/ok/a", "A");
    write_file(t / "src/d/bad/x", "X");
    fs::create_directories(t / "dst/d/bad/x");  // a folder in the way of the file x
    auto run = zt::run_transfer(zt::move_req({t / "src/d"}, t / "dst"));
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(run.errors()[0].path, t / "src/d/bad/x");
    // The file that could not move stays, and with it the folders above it. "ok" became empty and
    // is removed although the job had an error.
    EXPECT_TRUE(fs::exists(t / "src/d/bad/x"));
    EXPECT_FALSE(fs::exists(t / "src/d/ok"));
    EXPECT_EQ(read_file(t / "dst/d/ok/a"), "A");
}

TEST(MoveJob, ACancelDuringAQuestionRemovesNoSourceFolder) {
    zt::TempDir t;
    write_file(t / "src/d/a/1", "1");
    write_file(t / "src/d/b/2", "2");
    write_file(t / "dst/d/b/2", "old");
    // The question comes at b/2. Whether a/1 has moved by then depends on the order of the plan,
    // so nothing is checked about it.
    auto run = zt::run_transfer(zt::move_req({t / "src/d"}, t / "dst"), always(ctl::CancelAll{}));
    EXPECT_TRUE(run.cancelled());
    // A cancelled move reports no item as moved, even if single files inside the folder were.
    EXPECT_TRUE(run.moved().empty());
    // whatever moved before the question stays moved, and the emptied folders stay too
    EXPECT_TRUE(fs::is_directory(t / "src/d"));
    EXPECT_EQ(read_file(t / "src/d/b/2"), "2");
    EXPECT_EQ(read_file(t / "dst/d/b/2"), "old");
}

TEST(MoveJob, OnlyACrossDeviceRenameFallsBackToCopy) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    write_file(t / "blocker", "I am a file");
    // the destination "folder" is a file: the rename fails with ENOTDIR, not EXDEV
    auto run = zt::run_transfer(zt::move_req({t / "src/a"}, t / "blocker"));
    // One error in all: a failed rename is reported once for the source, in the system's own
    // words, and is not followed by an attempt to copy.
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(run.errors()[0].path, t / "src/a");
    EXPECT_NE(run.errors()[0].error.find("os error"), std::string::npos);
    // The source must survive a failed move with its contents intact, and so must the file that
    // stood in the way.
    EXPECT_EQ(read_file(t / "src/a"), "A");
    EXPECT_EQ(read_file(t / "blocker"), "I am a file");
}
