// The compare window's record without a window: default actions, the copy list, the
// intake of the three channels with its follow-ups, and the roots check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "compare/compare_state.h"
#include "support/temp_dir.h"
#include "util/lang.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Builds a row as a finished scan would leave it: size 1 and no time for each side that exists,
// the default action of its status, and no digests.
CompareRow row(std::string path, CompareStatus status, bool left, bool right) {
    CompareRow r;
    r.rel_path = std::move(path);
    if (left) r.left = FileStamp{1, std::nullopt};
    if (right) r.right = FileStamp{1, std::nullopt};
    r.status = status;
    r.action = default_sync_action(status);
    return r;
}

// Switches the interface language for one scope. The flag is shared by the whole process, so the
// destructor puts the old value back, also when an ASSERT leaves the test early; otherwise later
// tests would see English texts.
struct English {
    English() : saved(ui_language_flag.load()) { ui_language_flag = 1; }
    ~English() { ui_language_flag = saved; }
    std::uint8_t saved;
};

TEST(CompareState, DefaultActionsAndTheCopyList) {
    std::vector<CompareScanRow> scan(4);
    scan[0] = {"a", FileStamp{1, std::nullopt}, std::nullopt, CompareStatus::LeftOnly};
    scan[1] = {"b/c", std::nullopt, FileStamp{2, std::nullopt}, CompareStatus::RightOnly};
    scan[2] = {"d", FileStamp{1, std::nullopt}, FileStamp{1, std::nullopt}, CompareStatus::Same};
    scan[3] = {"e", FileStamp{1, std::nullopt}, FileStamp{3, std::nullopt}, CompareStatus::Different};
    std::vector<CompareRow> rows = compare_rows_from_scan(scan);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].action, SyncAction::ToRight);
    EXPECT_EQ(rows[1].action, SyncAction::ToLeft);
    EXPECT_EQ(rows[2].action, SyncAction::Nothing);
    EXPECT_EQ(rows[3].action, SyncAction::Nothing);
    // A scan reads no contents, so its rows start without digests.
    for (const CompareRow& r : rows) EXPECT_FALSE(r.left_hash || r.right_hash);

    // A Different row left at Nothing is not copied; one set to ToLeft replaces the left.
    EXPECT_EQ(collect_sync_copy_items(rows, "/L", "/R"),
              (std::vector<SyncCopyItem>{{"/L/a", "/R/a"}, {"/R/b/c", "/L/b/c"}}));
    rows[3].action = SyncAction::ToLeft;
    // For ToLeft the right file is the source. Items keep the order of the rows, so e is the last
    // one.
    EXPECT_EQ(collect_sync_copy_items(rows, "/L", "/R").back(), (SyncCopyItem{"/R/e", "/L/e"}));
    const SyncActionCounts counts = count_sync_actions(rows);
    // The copies are a, b/c and e. Only e exists on both sides, so only e counts as a replacement.
    EXPECT_EQ(counts.copies, 3u);
    EXPECT_EQ(counts.replacements, 1u);
    for (CompareRow& r : rows) r.action = SyncAction::Nothing;
    CompareState s;
    s.rows = rows;
    // With no row to copy, the start is refused and the state stays as it was, without a run or a
    // flag to clear.
    EXPECT_FALSE(compare_state_start_sync(s));
    EXPECT_FALSE(s.syncing);
    EXPECT_FALSE(s.sync.has_value());
}

TEST(CompareState, ASyncEndAndAScanEndInOneFrameStartNoPhase) {
    TempDir t;
    // Both folders really exist because the end of the copy starts a true scan of these roots.
    fs::create_directories(t / "l");
    fs::create_directories(t / "r");
    CompareState s;
    s.left_root = t / "l";
    s.right_root = t / "r";
    s.criterion = CompareCriterion::Sha256;
    auto [scan_tx, scan_rx] = make_channel<CompareMessage>();
    s.scan = CompareScanRun{std::move(scan_rx), zembops::make_cancel_flag()};
    s.scanning = true;
    auto [sync_tx, sync_rx] = make_channel<SyncCopyMessage>();
    s.sync = SyncCopyRun{std::move(sync_rx), zembops::make_cancel_flag()};
    s.syncing = true;
    // Each run makes its own cancel flag, so comparing flags later tells whether s.scan is still
    // this run or a new one.
    const zembops::CancelFlag old_scan = s.scan->cancel;
    // Both channels get their ends before the single take below, which is how two workers
    // finishing within one frame look to the state.
    scan_tx.send(
        compare_msg::Done{{{"f", FileStamp{1, std::nullopt}, FileStamp{1, std::nullopt}, CompareStatus::Same}}});
    sync_tx.send(sync_msg::Progress{1, 2});
    sync_tx.send(sync_msg::ItemError{t / "l/x", "gone"});
    sync_tx.send(sync_msg::Done{});
    // True is returned here, where a copy ended; the tests below expect false for digests and for
    // closed channels.
    EXPECT_TRUE(take_compare_messages(s));
    // The copy's end started a new scan, so the scan's end started no SHA-256 phase.
    EXPECT_TRUE(s.scanning);
    ASSERT_TRUE(s.scan.has_value());
    EXPECT_NE(s.scan->cancel, old_scan);
    // The finished scan's row f is not kept, since it was read before the copy ended. The new
    // scan's rows have not been taken yet.
    EXPECT_TRUE(s.rows.empty());
    EXPECT_FALSE(s.hashing);
    EXPECT_FALSE(s.syncing);
    // The counts and errors of the copy outlive its run, so they can still be shown during and
    // after the rescan.
    EXPECT_EQ(s.sync_copied, 1u);
    EXPECT_EQ(s.sync_total, 2u);
    ASSERT_EQ(s.sync_errors.size(), 1u);
    EXPECT_EQ(s.sync_errors[0].error, "gone");
}

TEST(CompareState, DigestsFillByPathAndAMissingOneStaysAbsent) {
    CompareState s;
    s.left_root = "/L";
    s.right_root = "/R";
    s.rows = {row("a", CompareStatus::Same, true, true), row("b", CompareStatus::LeftOnly, true, false)};
    auto [tx, rx] = make_channel<zembops::ChecksumProgress>();
    s.hash_job = zembops::ChecksumRun{std::move(rx), zembops::make_cancel_flag()};
    s.hashing = true;
    tx.send(zembops::checksum_msg::Progress{1, 2, 10, 20});
    zembops::Digest d{};
    // One byte is set so that this digest differs from a default, all-zero one.
    d[0] = 7;
    // Results are matched by full path, root plus relative path: /L/a fills the left digest of row
    // a. A nullopt, a file with no digest to give, leaves the right one absent, and row b is not
    // named at all.
    tx.send(zembops::checksum_msg::Done{{{"/L/a", d}, {"/R/a", std::nullopt}}});
    EXPECT_FALSE(take_compare_messages(s));
    EXPECT_FALSE(s.hashing);
    EXPECT_FALSE(s.hash_job.has_value());
    EXPECT_EQ(s.hash_bytes_total, 20u);
    EXPECT_EQ(s.rows[0].left_hash, d);
    EXPECT_FALSE(s.rows[0].right_hash.has_value());
    EXPECT_FALSE(s.rows[1].left_hash.has_value());
    // A row on both sides with only one digest cannot be judged yet and looks like Hashing, even
    // after the phase has ended.
    EXPECT_EQ(compare_row_look(s.rows[0], CompareCriterion::Sha256), CompareRowLook::Hashing);
    // One digest is enough for a row to count: a has only its left one.
    EXPECT_EQ(rows_with_digest(s.rows), 1u);
}

TEST(CompareState, AChannelClosedWithoutItsEndGivesTheInternalError) {
    English en;
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing. Each one leaves a
        // run marked as active whose sender dies with the lambda, like a worker that stopped
        // without sending Done.
        void (*setup)(CompareState&);
    };
    const Case cases[] = {
        {"scan",
         [](CompareState& s) {
             auto [tx, rx] = make_channel<CompareMessage>();
             s.scan = CompareScanRun{std::move(rx), zembops::make_cancel_flag()};
             s.scanning = true;
         }},
        {"hash",
         [](CompareState& s) {
             auto [tx, rx] = make_channel<zembops::ChecksumProgress>();
             s.hash_job = zembops::ChecksumRun{std::move(rx), zembops::make_cancel_flag()};
             s.hashing = true;
         }},
        {"sync",
         [](CompareState& s) {
             auto [tx, rx] = make_channel<SyncCopyMessage>();
             s.sync = SyncCopyRun{std::move(rx), zembops::make_cancel_flag()};
             s.syncing = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompareState s;
        c.setup(s);  // the sender is gone when setup returns
        EXPECT_FALSE(take_compare_messages(s));
        // The active flag must fall as well, or the window would wait for this worker forever.
        EXPECT_FALSE(s.scanning || s.hashing || s.syncing);
        EXPECT_EQ(s.internal_error, "Internal connection error.");
    }
}

TEST(CompareState, RootsMustBeDistinctFoldersNeitherInsideTheOther) {
    TempDir t;
    fs::create_directories(t / "a/inner");
    fs::create_directories(t / "b");
    std::ofstream(t / "file") << "x";
    // The link has another path but leads to the same folder as a, so comparing the paths as text
    // would not be enough to refuse the pair.
    fs::create_directory_symlink(t / "a", t / "link_to_a");
    EXPECT_TRUE(check_compare_roots(t / "a", t / "b").has_value());
    // Nesting is tried in both orders, since either root may be the outer one. A missing folder
    // and a plain file are refused too.
    const std::pair<fs::path, fs::path> refused[] = {
        {t / "a", t / "a"},         {t / "a", t / "a/inner"}, {t / "a/inner", t / "a"},
        {t / "a", t / "link_to_a"}, {t / "a", t / "missing"}, {t / "a", t / "file"},
    };
    for (const auto& [l, r] : refused) EXPECT_FALSE(check_compare_roots(l, r).has_value()) << l << " " << r;
}

}  // namespace
}  // namespace tf
