// The journal on a system of drives: descriptions of paths under drive roots spelled with
// '\' or '/', and a move to the Recycle Bin of items with accented and CJK names undone by
// the restore job the undo returns.
#include <gtest/gtest.h>

#include "journal/journal.h"
#include "journal/undo.h"
#include "support/language_guard.h"
#include "util/path_utf8.h"
#include "zembops/delete_job.h"
#include "zembops/zembops_test_util.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::read_file;

TEST(JournalDrivePaths, NamesAndParentsUnderDriveRoots) {
    test::LanguageGuard english(1);
    EXPECT_EQ(build_rename_record(1, "C:\\d\\report.txt", "C:\\d\\Report.txt").description,
              "report.txt \u2192 Report.txt");
    EXPECT_EQ(build_rename_record(1, path_from_utf8("C:/d/r\u00e9sum\u00e9.txt"), "C:/d/b").description,
              "r\u00e9sum\u00e9.txt \u2192 b");
    EXPECT_EQ(build_rename_record(1, "C:\\", "C:\\b").description, " \u2192 b");  // a root has no name
    EXPECT_EQ(common_parent_label({"C:\\a\\one", "C:/a/two"}), "C:\\a");
    EXPECT_EQ(common_parent_label({"C:\\a\\one", "D:\\a\\two"}), "multiple folders");
    EXPECT_EQ(common_parent_label({"C:\\one"}), "C:\\");
    EXPECT_EQ(common_parent_label({"C:\\", "C:\\a\\x"}), "C:\\a");  // a root is skipped
}

TEST(JournalRecycleBin, AMoveThereOfAccentedAndCjkNamesIsUndoneByARestore) {
    test::LanguageGuard english(1);
    zt::TempDir t;
    const fs::path file = t.path() / path_from_utf8("r\u00e9sum\u00e9 \u5831\u544a.txt");
    const fs::path folder = t.path() / path_from_utf8("\u6587\u4ef6\u5939");
    test::write_file(file, "file");
    test::write_file(folder / path_from_utf8("\u00e9t\u00e9.txt"), "inner");
    auto deleted = zt::drain_job(zembops::start_delete_job({file, folder}, false));
    ASSERT_TRUE(deleted.errors().empty()) << deleted.errors()[0].error;
    auto trashed = deleted.all<zembops::msg::TrashedItems>();
    ASSERT_EQ(trashed.size(), 1u);
    zembops::FinishedJobRecord record;
    record.journal_info = zembops::journal_info::Delete{false, {file, folder}};
    record.files_done = 2;
    record.trashed_items = trashed[0].items;
    Journal journal;
    journal_record_finished_job(journal, {std::move(record)});
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0].description, path_utf8(t.path()));
    EXPECT_FALSE(fs::exists(file));

    auto outcome = undo_latest(journal);
    ASSERT_TRUE(outcome.job.has_value()) << outcome.status;
    auto restored = zt::drain_job(outcome.job->start());
    ASSERT_TRUE(restored.errors().empty()) << restored.errors()[0].error;
    EXPECT_EQ(read_file(file), "file");
    EXPECT_EQ(read_file(folder / path_from_utf8("\u00e9t\u00e9.txt")), "inner");
    EXPECT_TRUE(journal.entries[0].undone);
}

}  // namespace
}  // namespace tf
