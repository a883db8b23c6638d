// The undo of journal entries without the App: records made for items with accented and
// CJK names, taken back on the disk under exactly those names, the refusals naming the
// item, and a move undone by the move-back job the undo returns.
#include <gtest/gtest.h>

#include "journal/journal.h"
#include "journal/undo.h"
#include "support/language_guard.h"
#include "util/path_utf8.h"
#include "zembops/copy_move.h"
#include "zembops/zembops_test_util.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
namespace ji = zembops::journal_info;
using test::read_file;
using test::write_file;

const std::string kOld = "r\u00e9sum\u00e9 \u5831\u544a.txt";
const std::string kNew = "\u5831\u544a final \u00e9t\u00e9.txt";

// English texts and a temporary folder.
class UndoNames : public ::testing::Test {
protected:
    // Converts through path_from_utf8 because a path built straight from a narrow string is read
    // in the system's narrow encoding, which on Windows need not be UTF-8 and would garble these
    // names.
    fs::path at(const std::string& name) const { return t.path() / path_from_utf8(name); }
    test::LanguageGuard english{1};
    zt::TempDir t;
};

TEST_F(UndoNames, ARenameIsRecordedAndTakenBackUnderItsNames) {
    const fs::path from = at(kOld);
    const fs::path to = at(kNew);
    write_file(from, "content");
    fs::rename(from, to);
    // The rename was done directly on the disk and the journal is merely told about it, so the
    // undo has nothing but the entry's two paths to work from.
    Journal journal;
    journal_push(journal, build_rename_record(take_journal_id(journal), from, to));
    EXPECT_EQ(journal.entries.back().description, kOld + " \u2192 " + kNew);
    auto outcome = undo_latest(journal);
    EXPECT_EQ(outcome.status, "Operation undone.");
    EXPECT_TRUE(outcome.files_changed);
    EXPECT_EQ(read_file(from), "content");
    EXPECT_FALSE(fs::exists(to));
}

TEST_F(UndoNames, ABatchRenameSwapGoesBackThroughTemporaryNames) {
    const fs::path a = at(kOld);
    const fs::path b = at(kNew);
    write_file(a, "was a");
    write_file(b, "was b");
    // The batch swapped the two names.
    fs::rename(a, t.path() / "swap");
    fs::rename(b, a);
    fs::rename(t.path() / "swap", b);
    Journal journal;
    // Each pair is the old name, then the new one. Both old names are occupied by the other item,
    // so renaming straight back can't work for either: at least one has to be moved aside first.
    journal_push(journal, build_batch_rename_record(take_journal_id(journal), {{a, b}, {b, a}}));
    EXPECT_EQ(undo_latest(journal).status, "Operation undone.");
    EXPECT_EQ(read_file(a), "was a");
    EXPECT_EQ(read_file(b), "was b");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(t.path())) ++entries;
    EXPECT_EQ(entries, 2u);  // no temporary name is left
}

TEST_F(UndoNames, ARefusalNamesTheItemAndKeepsTheEntry) {
    const fs::path folder = at("\u6587\u4ef6\u5939 \u00e9t\u00e9");
    fs::create_directory(folder);
    // One item inside is enough for a refusal: removing the folder would take along something the
    // entry never made.
    write_file(folder / "added since", "x");
    Journal journal;
    journal_push(journal, build_new_folder_record(take_journal_id(journal), folder));
    EXPECT_EQ(journal.entries.back().description, path_utf8(folder));
    auto outcome = undo_latest(journal);
    EXPECT_EQ(outcome.status,
              "Cannot undo: \"" + path_utf8(folder) + "\" is no longer empty (items were added since): undo refused");
    EXPECT_FALSE(journal.entries.back().undone);
    EXPECT_TRUE(fs::exists(folder / "added since"));
}

TEST_F(UndoNames, AMoveGoesBackThroughTheJobTheUndoReturns) {
    const fs::path src = at("\u00e0 trier");
    const fs::path dst = at("\u6574\u7406\u6e08\u307f");
    write_file(src / path_from_utf8(kOld), "one");
    write_file(src / path_from_utf8("\u00e9t\u00e9") / path_from_utf8(kNew), "two");
    // One file and one folder, the second holding a file of its own, so the way back has to bring
    // home a subtree as well as a single file.
    const std::vector<fs::path> sources = {src / path_from_utf8(kOld), src / path_from_utf8("\u00e9t\u00e9")};
    auto run = zt::run_transfer(zt::move_req(sources, dst));
    ASSERT_TRUE(run.errors().empty()) << run.errors()[0].error;
    zembops::FinishedJobRecord record;
    // The source and destination pairs come from the finished run; they tell the undo where each
    // item went. no_errors keeps its default, which has to count as success for the undo below to
    // be accepted.
    record.journal_info = ji::Move{sources, dst, run.moved()};
    record.files_done = run.finished()->files_done;
    Journal journal;
    journal_record_finished_job(journal, {std::move(record)});
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0].description, path_utf8(sources[0]) + " \u2192 " + path_utf8(dst) + " (+1 more)");

    auto outcome = undo_latest(journal);
    EXPECT_EQ(outcome.status, "Move undone.");
    // The undo itself moves nothing: it reports the move as undone and hands back a job, and the
    // files return once that job is started and drained.
    ASSERT_TRUE(outcome.job.has_value());
    EXPECT_EQ(outcome.job->title, "Undo the move to " + path_utf8(src));
    auto back = zt::drain_job(outcome.job->start());
    ASSERT_TRUE(back.errors().empty()) << back.errors()[0].error;
    EXPECT_EQ(read_file(src / path_from_utf8(kOld)), "one");
    EXPECT_EQ(read_file(src / path_from_utf8("\u00e9t\u00e9") / path_from_utf8(kNew)), "two");
    EXPECT_FALSE(fs::exists(dst / path_from_utf8(kOld)));
}

}  // namespace
}  // namespace tf
