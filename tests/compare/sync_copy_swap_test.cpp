// A folder on the source side of a sync copy swapped for another real folder between the
// compare and the copy: the folder is put aside and another one, holding a file of the same
// name, is put in its place (a folder below the compared one, or the compared folder
// itself). The compare kept each folder's identity, the copy checks it: nothing of the other
// folder is copied, the copy is an item error, and once the user's folder is back the same
// item copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compare/compare_scan.h"
#include "compare/compare_state.h"
#include "compare/sync_copy.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// The scan of `l` and `r` on the calling thread.
compare_msg::Done scan(const fs::path& l, const fs::path& r) {
    auto [tx, rx] = make_channel<CompareMessage>();
    compare_scan_thread(tx, l, r, zembops::make_cancel_flag());
    CompareMessage m;
    compare_msg::Done done;
    while (rx.try_recv(m) == RecvStatus::Value)
        if (auto* d = std::get_if<compare_msg::Done>(&m)) done = std::move(*d);
    return done;
}

TEST(SyncCopyFolderSwapped, AFolderSwappedForAnotherSinceTheCompareIsNotCopiedFrom) {
    test::TempDir t;
    write_file(t / "l/a/sub/f", "user f");
    fs::create_directories(t / "r");
    compare_msg::Done done = scan(t / "l", t / "r");
    EXPECT_EQ(done.folders.left.size(), 3u);  // l, a, a/sub
    EXPECT_EQ(done.folders.right.size(), 1u);
    const auto items =
        collect_sync_copy_items(compare_rows_from_scan(std::move(done.rows)), t / "l", t / "r", done.folders);
    ASSERT_EQ(items.size(), 1u);
    const SyncCopyItem& item = items[0];
    EXPECT_EQ(item.folder_ids.size(), 3u);
    // `folder` goes aside and another folder holding `other` / f takes its place.
    const struct {
        fs::path folder;
        fs::path file_in_other;
    } cases[] = {{t / "l/a/sub", "f"}, {t / "l/a", "sub/f"}, {t / "l", "a/sub/f"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        write_file(t / "other" / c.file_in_other, "other f");
        fs::rename(c.folder, t / "aside");
        fs::rename(t / "other", c.folder);
        const auto copied = sync_copy_file(item);
        ASSERT_FALSE(copied.has_value());
        EXPECT_EQ(copied.error().text, sync_folder_replaced_error().text);
        EXPECT_FALSE(fs::exists(t / "r/a/sub/f"));
        // The worker tells it as an item error of the source.
        auto [tx, rx] = make_channel<SyncCopyMessage>();
        copy_batch_thread(tx, {item}, zembops::make_cancel_flag());
        SyncCopyMessage m;
        std::vector<sync_msg::ItemError> errors;
        while (rx.try_recv(m) == RecvStatus::Value)
            if (auto* e = std::get_if<sync_msg::ItemError>(&m)) errors.push_back(*e);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].path, item.source);
        EXPECT_EQ(errors[0].error, sync_folder_replaced_error().text);
        EXPECT_FALSE(fs::exists(t / "r/a/sub/f"));
        EXPECT_EQ(read_file(c.folder / c.file_in_other), "other f");
        fs::remove_all(c.folder);
        fs::rename(t / "aside", c.folder);
    }
    ASSERT_TRUE(sync_copy_file(item).has_value());
    EXPECT_EQ(read_file(t / "r/a/sub/f"), "user f");
}

// The state keeps the identities of the scan it took in and hands them to its copy list;
// a new scan drops them with the rows.
TEST(SyncCopyFolderSwapped, TheStateKeepsTheFoldersOfItsScan) {
    test::TempDir t;
    write_file(t / "l/a/f", "user f");
    write_file(t / "r/b/g", "user g");
    CompareState s;
    s.left_root = t / "l";
    s.right_root = t / "r";
    auto [tx, rx] = make_channel<CompareMessage>();
    s.scan = CompareScanRun{std::move(rx), zembops::make_cancel_flag()};
    s.scanning = true;
    tx.send(scan(t / "l", t / "r"));
    (void)take_compare_messages(s);  // whether a worker runs does not matter here
    ASSERT_FALSE(s.scanning);
    EXPECT_EQ(s.folder_ids.left.size(), 2u);
    EXPECT_EQ(s.folder_ids.right.size(), 2u);
    const auto items = collect_sync_copy_items(s.rows, s.left_root, s.right_root, s.folder_ids);
    ASSERT_EQ(items.size(), 2u);
    for (const auto& item : items) {
        ASSERT_EQ(item.folder_ids.size(), 2u);
        EXPECT_TRUE(item.folder_ids[0].has_value() && item.folder_ids[1].has_value());
    }
    compare_state_rescan(s);
    EXPECT_TRUE(s.folder_ids.left.empty() && s.folder_ids.right.empty());
    compare_state_stop_scan(s);
}

}  // namespace
}  // namespace tf
