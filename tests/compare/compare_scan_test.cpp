// The compare scan and the sync copy on real temporary trees.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compare/compare_scan.h"
#include "compare/sync_copy.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Fills the file with one repeated character, so a test picks the size freely and can still tell
// by the letter which file a content came from.
void write(const fs::path& p, std::size_t bytes, char c = 'x') {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, c);
}

// A time given in seconds and nanoseconds since 1970-01-01 UTC.
fs::file_time_type unix_time(std::int64_t sec, long nsec) {
    const auto sys =
        std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::seconds(sec) + std::chrono::nanoseconds(nsec));
    // The file clock may tick more coarsely than a nanosecond, and the cast then drops the
    // remainder. Tests compare against this same function, so both sides are rounded alike.
    return std::chrono::time_point_cast<fs::file_time_type::duration>(fs::file_time_type::clock::from_sys(sys));
}

void set_mtime(const fs::path& p, std::int64_t sec, long nsec) {
    std::error_code ec;
    // The error_code form turns a failure into a test failure instead of an exception.
    // ASSERT_FALSE returns from this helper only; the calling test runs on.
    fs::last_write_time(p, unix_time(sec, nsec), ec);
    ASSERT_FALSE(ec) << ec.message();
}

// A file that cannot be opened reads as an empty string, so a missing copy shows up as a content
// mismatch.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ScanResult {
    std::vector<CompareScanRow> rows;
    std::vector<std::uint64_t> progress;
};

// Runs the scan to its end on the calling thread, then drains the channel, so no waiting is
// needed. With cancel_first the flag is set before the scan looks at a single file. Rows stay
// empty if no Done arrives.
ScanResult run_scan(const fs::path& l, const fs::path& r, bool cancel_first = false) {
    auto [tx, rx] = make_channel<CompareMessage>();
    auto cancel = zembops::make_cancel_flag();
    if (cancel_first) cancel->store(true);
    compare_scan_thread(tx, l, r, cancel);
    ScanResult out;
    CompareMessage m;
    while (rx.try_recv(m) == RecvStatus::Value) {
        if (auto* p = std::get_if<compare_msg::Progress>(&m)) out.progress.push_back(p->files);
        if (auto* d = std::get_if<compare_msg::Done>(&m)) out.rows = std::move(d->rows);
    }
    return out;
}

TEST(CompareScan, StatusRuleByTimesAndSizes) {
    struct Case {
        const char* what;
        std::size_t left_size, right_size;
        long right_nsec_offset;  // added to the right side's time, in ns
        std::int64_t right_sec_offset;
        // The two offsets add up: 2 s plus 900,000,000 ns is 2.9 s and still counts as Same, while
        // exactly 3 s is Different. The third case has equal times, so its size alone decides.
        CompareStatus status;
    } cases[] = {
        {"2.9 s apart", 5, 5, 900'000'000, 2, CompareStatus::Same},
        {"3 s apart", 5, 5, 0, 3, CompareStatus::Different},
        {"sizes 10 and 11", 10, 11, 0, 0, CompareStatus::Different},
        {"equal", 7, 7, 0, 0, CompareStatus::Same},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        write(t / "l/f", c.left_size);
        write(t / "r/f", c.right_size);
        set_mtime(t / "l/f", 1'700'000'000, 0);
        set_mtime(t / "r/f", 1'700'000'000 + c.right_sec_offset, c.right_nsec_offset);
        const auto res = run_scan(t / "l", t / "r");
        ASSERT_EQ(res.rows.size(), 1u);
        EXPECT_EQ(res.rows[0].status, c.status);
    }
}

TEST(CompareScan, RowsOrderAndWhatGivesNoRow) {
    TempDir t;
    // The names differ only in case, and they lie under separate roots, so both can exist on any
    // file system. Names are matched exactly, which gives two one-sided rows instead of one pair.
    write(t / "l/Report.txt", 1);
    write(t / "r/report.txt", 1);
    write(t / "l/a/x", 1);
    write(t / "l/a b/x", 1);
    fs::create_directories(t / "l/empty");
    fs::create_directories(t / "r/only_right_empty");
    fs::create_symlink("Report.txt", t / "l/link");
    write(t / "r/newdir/deep/f", 2);
    const auto res = run_scan(t / "l", t / "r");
    std::vector<std::pair<std::string, CompareStatus>> got;
    for (const auto& r : res.rows) got.emplace_back(r.rel_path, r.status);
    // Paths are ordered folder by folder, not as whole strings: "a" comes before "a b", so a/x
    // precedes a b/x although a space sorts before a slash. Upper case comes first, as R is below
    // a in ASCII. The link and the empty folders are absent.
    const std::vector<std::pair<std::string, CompareStatus>> want = {
        {"Report.txt", CompareStatus::LeftOnly},  {"a/x", CompareStatus::LeftOnly},
        {"a b/x", CompareStatus::LeftOnly},       {"newdir/deep/f", CompareStatus::RightOnly},
        {"report.txt", CompareStatus::RightOnly},
    };
    EXPECT_EQ(got, want);
}

TEST(CompareScan, ProgressEmptyMissingAndCancel) {
    struct Case {
        int left_files, right_files;
        std::vector<std::uint64_t> progress;
    } cases[] = {{0, 0, {}}, {60, 39, {}}, {150, 100, {100, 200}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left_files + c.right_files);
        TempDir t;
        fs::create_directories(t / "l");
        fs::create_directories(t / "r");
        for (int i = 0; i < c.left_files; ++i) write(t / "l" / ("f" + std::to_string(i)), 1);
        // The right side uses another letter, so no name is on both sides and each file gives a
        // row of its own.
        for (int i = 0; i < c.right_files; ++i) write(t / "r" / ("g" + std::to_string(i)), 1);
        const auto res = run_scan(t / "l", t / "r");
        EXPECT_EQ(res.progress, c.progress);
        EXPECT_EQ(res.rows.size(), static_cast<std::size_t>(c.left_files + c.right_files));
    }
    TempDir t;
    write(t / "l/a", 1);
    write(t / "l/b/c", 1);
    // A root that does not exist is compared as an empty one: the left files are all listed, also
    // the one in a subfolder.
    const auto missing = run_scan(t / "l", t / "missing");
    ASSERT_EQ(missing.rows.size(), 2u);
    for (const auto& r : missing.rows) EXPECT_EQ(r.status, CompareStatus::LeftOnly);
    // Uncancelled, this folder against itself would give two rows, so the empty result shows that
    // the flag was obeyed.
    EXPECT_TRUE(run_scan(t / "l", t / "l", true).rows.empty());
}

TEST(CompareScan, StartedOnAWorkerEndsWithDone) {
    TempDir t;
    write(t / "l/a", 3);
    write(t / "r/a", 3);
    CompareScanRun run = start_compare_scan(t / "l", t / "r");
    CompareMessage m;
    // The optional tells a Done with no rows from a Done that never came.
    std::optional<std::vector<CompareScanRow>> rows;
    // Here the scan runs on another thread, so the receive has to wait. Each wait is bounded to 60
    // s, and a timeout or a closed channel ends the loop as well.
    while (!rows && run.receiver.recv_for(m, std::chrono::seconds(60)) == RecvStatus::Value)
        if (auto* d = std::get_if<compare_msg::Done>(&m)) rows = std::move(d->rows);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].status, CompareStatus::Same);
}

std::vector<SyncCopyMessage> run_batch(std::vector<SyncCopyItem> items) {
    auto [tx, rx] = make_channel<SyncCopyMessage>();
    copy_batch_thread(tx, std::move(items), zembops::make_cancel_flag());
    std::vector<SyncCopyMessage> out;
    SyncCopyMessage m;
    while (rx.try_recv(m) == RecvStatus::Value) out.push_back(m);
    return out;
}

TEST(SyncCopy, BatchReportsEachItemAndGoesOn) {
    TempDir t;
    write(t / "l/a", 1);
    write(t / "l/c", 3);
    // l/b is never written, so the second item fails for want of a source. The third item shows
    // that the batch goes on after it.
    const auto msgs = run_batch({{t / "l/a", t / "r/a"}, {t / "l/b", t / "r/b"}, {t / "l/c", t / "r/new/chain/c"}});
    ASSERT_EQ(msgs.size(), 4u);
    ASSERT_TRUE(std::holds_alternative<sync_msg::Progress>(msgs[0]));
    EXPECT_EQ(std::get<sync_msg::Progress>(msgs[0]).copied, 1u);
    EXPECT_EQ(std::get<sync_msg::Progress>(msgs[0]).total, 3u);
    ASSERT_TRUE(std::holds_alternative<sync_msg::ItemError>(msgs[1]));
    EXPECT_EQ(std::get<sync_msg::ItemError>(msgs[1]).path, t / "l/b");
    EXPECT_FALSE(std::get<sync_msg::ItemError>(msgs[1]).error.empty());
    ASSERT_TRUE(std::holds_alternative<sync_msg::Progress>(msgs[2]));
    // Only successful copies are counted: after one failure the third item reports 2 copied, while
    // the total stays at 3.
    EXPECT_EQ(std::get<sync_msg::Progress>(msgs[2]).copied, 2u);
    EXPECT_TRUE(std::holds_alternative<sync_msg::Done>(msgs[3]));
    EXPECT_EQ(read(t / "r/new/chain/c"), "xxx");  // the missing folder chain was made
}

TEST(SyncCopy, ReplacesKeepsTimesAndNeverWritesThroughALink) {
    TempDir t;
    // The new content is longer and uses another letter, so reading back exactly "nnnnn" proves a
    // full replacement.
    write(t / "r/f", 5, 'n');
    write(t / "l/f", 2, 'o');
    // A time well in the past cannot be mistaken for the moment of copying, so finding it on the
    // copy proves that it was carried over.
    set_mtime(t / "r/f", 1'600'000'000, 0);
    ASSERT_TRUE(sync_copy_file(t / "r/f", t / "l/f").has_value());  // a copy to the left replaces
    EXPECT_EQ(read(t / "l/f"), "nnnnn");
    EXPECT_EQ(fs::last_write_time(t / "l/f"), unix_time(1'600'000'000, 0));
    // A link at the destination stays as it is and its target is untouched.
    write(t / "victim", 3, 'v');
    fs::create_symlink(t / "victim", t / "l/link");
    EXPECT_FALSE(sync_copy_file(t / "r/f", t / "l/link").has_value());
    EXPECT_EQ(read(t / "victim"), "vvv");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(t / "l/link")));
    // No temporary file is left behind by the refusal.
    for (const auto& e : fs::directory_iterator(t / "l"))
        EXPECT_EQ(e.path().filename().string().find(".tarnwickfiler-tmp-"), std::string::npos);
}

}  // namespace
}  // namespace tf
