// The compare and sync window in the real UI step, headless: opening it (keys, palette, top
// bar, refused roots), the table under both criteria, the SHA-256 phase and side files,
// the row actions, Apply behind its confirmation, the sync copy and the rescan after it,
// Cancel and Close, and the window's colours in both themes.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/actions/compare_actions.h"
#include "compare/compare_state.h"
#include "pane/navigation.h"
#include "shell/palette.h"
#include "shell/shell_fixture.h"
#include "support/file_times.h"
#include "ui/key_events.h"
#include "ui/palette.h"
#include "util/path_compare.h"
#include "zembops/checksum/checksum.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, so tests can name deep paths directly. Binary mode keeps the
// byte count equal to the content's length on Windows too, which the size checks rely on.
void write(const fs::path& p, std::string_view content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

void set_mtime(const fs::path& p, std::int64_t sec) { ASSERT_TRUE(test::set_mtime(p, sec, 0)); }

std::string read_whole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Twelve hex digits are the first six bytes of the digest, the short form shown in the fingerprint
// column. If the file cannot be read, the expectation fails and an empty string is returned.
std::string hex12_of(const fs::path& p) {
    auto d = zembops::sha256_file(p);
    EXPECT_TRUE(d.has_value());
    return d ? zembops::hex_lower(*d).substr(0, 12) : std::string();
}

constexpr const char* kWin = "compare_window/";

// Drives the window through the shell fixture: tests press keys and click items by name, let
// frames pass, then read both the state in app().compare and the items drawn under
// "compare_window/". Workers are real unless a test uses fake_scan.
class CompareWindowTest : public shell_test::ShellTest {
protected:
    // Frames until no worker of the window runs (a generous bound for "does not hang").
    void wait_idle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // A closed window counts as not busy, which ends the loop; the first assertion after it
        // then reports that the window is gone.
        auto busy = [&] {
            return app().compare && (app().compare->scanning || app().compare->hashing || app().compare->syncing);
        };
        while (busy() && std::chrono::steady_clock::now() < deadline) ui().tick();
        ASSERT_TRUE(app().compare.has_value());
        ASSERT_FALSE(busy()) << "the compare window's workers did not end";
        // Further frames are drawn after the last worker ended, so the items read next show the
        // final state.
        ui().ticks(2);
    }
    // Opens the window with Ctrl+Shift+S and waits for its first scan. The assertions return from
    // this helper only, not from the calling test.
    void open_and_wait() {
        ui().key_press(GLFW_KEY_S, kModCtrl | kModShift, "s");
        ui().tick();
        ASSERT_TRUE(app().compare.has_value());
        wait_idle();
    }
    std::string text(std::string_view name) {
        const ui::ProbeItem* it = item(std::string(kWin) + std::string(name));
        // A missing item or one without text gives a marker, so the comparison fails with a
        // readable message instead of following a null pointer.
        return it && it->text ? *it->text : std::string("<none>");
    }
    ui::Rgba colour(std::string_view name) {
        const ui::ProbeItem* it = item(std::string(kWin) + std::string(name));
        // An odd colour stands for a missing item or one without a colour, so a comparison with a
        // theme colour fails instead of crashing.
        return it && it->color ? *it->color : ui::Rgba{1, 2, 3, 4};
    }
    bool enabled(std::string_view name) {
        const ui::ProbeItem* it = item(std::string(kWin) + std::string(name));
        // A missing item counts as disabled, while an item that is there but says nothing about
        // being enabled counts as enabled.
        return it && it->enabled.value_or(true);
    }
    bool click_in(std::string_view name) { return click(std::string(kWin) + std::string(name)); }
    // A state whose scan channel the test holds.
    Sender<CompareMessage> fake_scan() {
        auto [tx, rx] = make_channel<CompareMessage>();
        CompareState s;
        s.left_root = left_;
        s.right_root = right_;
        s.scanning = true;
        s.scan = CompareScanRun{std::move(rx), zembops::make_cancel_flag()};
        app().compare = std::move(s);
        return tx;
    }
};

TEST_F(CompareWindowTest, IdenticalTreesListNothingUntilShowIdentical) {
    // Same sizes and the same time on both sides make both pairs Same by size and date.
    for (const fs::path& root : {left_, right_}) {
        write(root / "a.txt", "alpha");
        write(root / "sub/b.txt", "beta");
        set_mtime(root / "a.txt", 1'600'000'000);
        set_mtime(root / "sub/b.txt", 1'600'000'000);
    }
    start();
    open_and_wait();
    // The state keeps every row; the list hides the identical ones, so it shows 0 while two rows
    // exist.
    EXPECT_EQ(app().compare->rows.size(), 2u);
    EXPECT_EQ(text("listed"), "0");
    EXPECT_EQ(text("note"), "0 action(s) selected");
    EXPECT_EQ(text("left_root"), "Left: " + left_.string());
    EXPECT_EQ(text("right_root"), "Right: " + right_.string());
    // Identical rows default to Nothing, and without a chosen action there is nothing to apply.
    EXPECT_FALSE(enabled("button:Apply"));
    ASSERT_TRUE(click_in("checkbox:show_identical"));
    ui().tick();
    EXPECT_TRUE(app().compare->show_identical);
    EXPECT_EQ(text("listed"), "2");
    EXPECT_EQ(text("table/row:0/path"), "a.txt");
    EXPECT_EQ(text("table/row:0/status"), "identical");
    // The relative path with the system's separators.
    EXPECT_EQ(text("table/row:1/path"), kLocalPathSyntax == PathSyntax::Drive ? "sub\\b.txt" : "sub/b.txt");
    EXPECT_EQ(text("table/row:1/status"), "identical");
    // "beta" is 4 bytes long. The fingerprint stays empty under this criterion, since no content
    // was hashed.
    EXPECT_EQ(text("table/row:1/left"), "4 B");
    EXPECT_EQ(text("table/row:1/fingerprint"), "");
}

TEST_F(CompareWindowTest, Sha256FindsSameSizeDifferentContentAndWritesSideFiles) {
    write(left_ / "same.bin", "0123456789");
    write(right_ / "same.bin", "0123456789");
    // Both twins are 10 bytes long, so with close times only their content can tell them apart.
    write(left_ / "twin.bin", "aaaaaaaaaa");
    write(right_ / "twin.bin", "bbbbbbbbbb");
    // No times are set for this pair because 5 against 11 bytes is already Different.
    write(left_ / "size.bin", "short");
    write(right_ / "size.bin", "longer text");
    write(left_ / "only.bin", "x");
    set_mtime(left_ / "same.bin", 1'600'000'000);
    set_mtime(right_ / "same.bin", 1'600'000'000);
    set_mtime(left_ / "twin.bin", 1'600'000'000);
    set_mtime(right_ / "twin.bin", 1'600'000'002);  // 2 s apart: identical by size and date
    start();
    open_and_wait();
    // Size and date: only.bin (left only) and size.bin (different) are listed.
    EXPECT_EQ(text("listed"), "2");
    EXPECT_EQ(text("table/row:0/path"), "only.bin");
    EXPECT_EQ(text("table/row:0/status"), "< left only");
    // Row names use the index among all rows, hidden ones included. The order is only, same, size,
    // twin, so size.bin is row 2 although it is second in the list.
    EXPECT_EQ(text("table/row:2/path"), "size.bin");
    EXPECT_EQ(text("table/row:2/status"), "different");
    // The button belongs to the SHA-256 criterion and is not drawn at all under size and date.
    EXPECT_EQ(maybe("compare_window/button:Write a .sha256"), nullptr);

    ASSERT_TRUE(click_in("criterion/chip:SHA-256"));
    // With files this small the worker may be done before this line, so digests already in the
    // rows count as a started phase too.
    ASSERT_TRUE(app().compare->hashing || rows_with_digest(app().compare->rows) > 0);
    wait_idle();
    // Rows: only, same, size, twin. Three rows on both sides, six files read.
    EXPECT_EQ(app().compare->hash_files_total, 6u);
    EXPECT_EQ(text("fingerprints"), "3 fingerprint(s) computed");
    // twin.bin joins the list now that its contents are known to differ; same.bin stays hidden.
    EXPECT_EQ(text("listed"), "3");
    EXPECT_EQ(text("table/row:2/status"), "different content");
    // Different sizes already prove different contents, yet such a row is hashed as well and shows
    // both digests.
    EXPECT_EQ(text("table/row:2/fingerprint"), hex12_of(left_ / "size.bin") + " != " + hex12_of(right_ / "size.bin"));
    EXPECT_EQ(text("table/row:3/status"), "same size, different content");
    EXPECT_EQ(text("table/row:3/fingerprint"), hex12_of(left_ / "twin.bin") + " != " + hex12_of(right_ / "twin.bin"));
    EXPECT_EQ(item("compare_window/table/row:3/fingerprint")->font, "GeistMono-Medium");
    EXPECT_EQ(item("compare_window/table/row:3/fingerprint")->size, 11.0f);
    ASSERT_TRUE(click_in("checkbox:show_identical"));
    ui().tick();
    EXPECT_EQ(text("table/row:1/status"), "identical");
    // When both digests agree, one is shown instead of a pair.
    EXPECT_EQ(text("table/row:1/fingerprint"), hex12_of(left_ / "same.bin"));

    // Side files for both copies of every hashed file: 6 files.
    ASSERT_TRUE(enabled("button:Write a .sha256"));
    EXPECT_EQ(item("compare_window/button:Write a .sha256/icon:file-down")->size, 12.0f);
    ASSERT_TRUE(click_in("button:Write a .sha256"));
    ui().tick();
    EXPECT_EQ(text("note"), "6 .sha256 file(s) written.");
    auto digest = zembops::sha256_file(right_ / "twin.bin");
    ASSERT_TRUE(digest.has_value());
    // The line has the layout that sha256sum writes and checks: lower-case digest, two spaces, the
    // bare file name and a newline.
    EXPECT_EQ(read_whole(right_ / "twin.bin.sha256"), zembops::hex_lower(*digest) + "  twin.bin\n");
    // A file on one side only was never hashed, so it gets no side file.
    EXPECT_FALSE(fs::exists(left_ / "only.bin.sha256"));

    // Back to size and date: the button and the side-file note go, the scan's statuses
    // come back; SHA-256 once more starts a new phase that clears the digests first.
    ASSERT_TRUE(click_in("criterion/chip:Size and date"));
    ui().tick();
    EXPECT_EQ(maybe("compare_window/button:Write a .sha256"), nullptr);
    EXPECT_FALSE(app().compare->sidecars_written.has_value());
    // The one action is the default copy of only.bin to the right; the pairs on both sides default
    // to Nothing.
    EXPECT_EQ(text("note"), "1 action(s) selected");
    // twin.bin is identical again because the scan's status was kept beside the digests, not
    // overwritten by them.
    EXPECT_EQ(text("table/row:3/status"), "identical");
    // A null flag here means that no hash run is held any more after the switch back.
    const zembops::CancelFlag no_phase = app().compare->hash_job ? app().compare->hash_job->cancel : nullptr;
    EXPECT_EQ(no_phase, nullptr);
    ASSERT_TRUE(click_in("criterion/chip:SHA-256"));
    // Either the new phase is still running or it has already filled all three pairs again.
    EXPECT_TRUE(app().compare->hashing || rows_with_digest(app().compare->rows) == 3u);
    wait_idle();
    EXPECT_EQ(text("table/row:3/status"), "same size, different content");
}

TEST_F(CompareWindowTest, Sha256ChosenDuringTheScanStartsWhenTheRowsArrive) {
    write(left_ / "f", "one");
    write(right_ / "f", "two");
    start();
    // The test plays the scan's part: it decides when progress and rows arrive, which a real scan
    // of two tiny files would not allow.
    Sender<CompareMessage> tx = fake_scan();
    ui().ticks(2);
    EXPECT_EQ(text("scan/progress"), "0 file(s) scanned...");
    // A second scan cannot be started while one is running.
    EXPECT_FALSE(enabled("button:Compare again"));
    tx.send(compare_msg::Progress{100});
    ui().tick();
    EXPECT_EQ(text("scan/progress"), "100 file(s) scanned...");
    ASSERT_TRUE(click_in("criterion/chip:SHA-256"));
    EXPECT_EQ(app().compare->criterion, CompareCriterion::Sha256);
    // Only the choice is stored for now. Without rows there is nothing to hash, so the phase has
    // to wait for Done.
    EXPECT_FALSE(app().compare->hashing);
    EXPECT_FALSE(app().compare->hash_job.has_value());

    CompareScanRow row;
    row.rel_path = "f";
    // The row is made by hand but matches the real files, 3 bytes each, because the phase it
    // triggers reads them from disk. "one" and "two" then differ in content only.
    row.left = FileStamp{3, std::nullopt};
    row.right = FileStamp{3, std::nullopt};
    row.status = CompareStatus::Same;
    tx.send(compare_msg::Done{{row}});
    ui().tick();
    EXPECT_FALSE(app().compare->scanning);
    // The frame that took the rows also started the phase, which may already have ended.
    EXPECT_TRUE(app().compare->hashing || app().compare->rows[0].left_hash.has_value());
    wait_idle();
    ASSERT_TRUE(app().compare->rows[0].left_hash.has_value());
    ASSERT_TRUE(app().compare->rows[0].right_hash.has_value());
    EXPECT_EQ(text("table/row:0/status"), "same size, different content");
}

TEST_F(CompareWindowTest, CancelDuringTheScanLeavesAnEmptyTableAndCompareAgain) {
    start();
    // The sender is never used, but it must live: it keeps the scan open, so only Cancel can end
    // it.
    Sender<CompareMessage> tx = fake_scan();
    ui().ticks(2);
    // Cancel drops the run from the state, so the flag is copied first; otherwise there would be
    // nothing left to check.
    const zembops::CancelFlag flag = app().compare->scan->cancel;
    ASSERT_TRUE(click_in("scan/button:Cancel"));
    EXPECT_TRUE(flag->load());
    EXPECT_FALSE(app().compare->scanning);
    EXPECT_FALSE(app().compare->scan.has_value());
    ui().tick();
    EXPECT_EQ(text("listed"), "0");
    EXPECT_TRUE(enabled("button:Compare again"));
    EXPECT_EQ(maybe("compare_window/scan/progress"), nullptr);
    // Nothing on both sides: SHA-256 starts no phase and shows no count without rows.
    ASSERT_TRUE(click_in("criterion/chip:SHA-256"));
    EXPECT_FALSE(app().compare->hashing);
    EXPECT_EQ(maybe("compare_window/fingerprints"), nullptr);
    // Compare again scans the same roots.
    ASSERT_TRUE(click_in("button:Compare again"));
    EXPECT_TRUE(app().compare->scanning);
    wait_idle();
    // Cancel kept the roots, so the new scan needs no new choice of folders.
    EXPECT_EQ(app().compare->left_root, left_);
}

TEST_F(CompareWindowTest, OneSideRowsAndTheirActions) {
    write(left_ / "l.txt", "left");
    write(right_ / "r.txt", "right");
    start();
    open_and_wait();
    ASSERT_TRUE(click_in("criterion/chip:SHA-256"));
    wait_idle();
    // No file has a partner to be compared with, so none is hashed.
    EXPECT_FALSE(app().compare->hashing);
    // The count is shown as 0 because the table has rows; with an empty table it is not drawn at
    // all.
    EXPECT_EQ(text("fingerprints"), "0 fingerprint(s) computed");
    EXPECT_FALSE(enabled("button:Write a .sha256"));
    // A left-only row offers Nothing and -> Right; a right-only row Nothing and <- Left.
    EXPECT_NE(maybe("compare_window/table/row:0/action:to_right"), nullptr);
    EXPECT_EQ(maybe("compare_window/table/row:0/action:to_left"), nullptr);
    EXPECT_EQ(maybe("compare_window/table/row:1/action:to_right"), nullptr);
    // Each one-sided row starts with the copy to the missing side selected, which gives the two
    // actions in the note.
    EXPECT_TRUE(item("compare_window/table/row:1/action:to_left")->selected.value_or(false));
    EXPECT_EQ(text("note"), "2 action(s) selected");
    ASSERT_TRUE(click_in("table/row:0/action:nothing"));
    // The click changes the row at once; the note and the button follow with the next frame, hence
    // the ticks.
    EXPECT_EQ(app().compare->rows[0].action, SyncAction::Nothing);
    ui().tick();
    EXPECT_EQ(text("note"), "1 action(s) selected");
    ASSERT_TRUE(click_in("table/row:1/action:nothing"));
    ui().tick();
    EXPECT_EQ(text("note"), "0 action(s) selected");
    // With the last action taken back, Apply is disabled again.
    EXPECT_FALSE(enabled("button:Apply"));
}

TEST_F(CompareWindowTest, ApplyAsksThenCopiesAndTheRescanShowsTheCopiesIdentical) {
    write(left_ / "deep/er/new.txt", "brand new");
    write(left_ / "changed.txt", "old left");
    write(right_ / "changed.txt", "new right text");
    write(left_ / "skip.txt", "not copied");
    start();
    open_and_wait();
    ASSERT_EQ(app().compare->rows.size(), 3u);  // changed, deep/er/new, skip
    // Row 0 is changed.txt, which does nothing by default. Choosing the left direction lets the
    // right file replace the left one.
    ASSERT_TRUE(click_in("table/row:0/action:to_left"));
    // skip.txt would be copied to the right by default, so it has to be switched off by hand.
    ASSERT_TRUE(click_in("table/row:2/action:nothing"));
    ui().tick();
    ASSERT_TRUE(click_in("button:Apply"));
    ui().tick();
    // The first Apply only opens the confirmation band; no worker has started yet.
    EXPECT_FALSE(app().compare->syncing);
    // The two files are changed.txt, which replaces an existing one, and new.txt, which does not.
    EXPECT_EQ(text("band:apply/text"), "Copy 2 file(s), replacing 1?");
    // Cancel in the band copies nothing.
    ASSERT_TRUE(click_in("band:apply/button:Cancel"));
    ui().tick();
    EXPECT_EQ(maybe("compare_window/band:apply/text"), nullptr);
    EXPECT_FALSE(fs::exists(right_ / "deep"));
    ASSERT_TRUE(click_in("button:Apply"));
    ui().tick();
    ASSERT_TRUE(click_in("band:apply/button:Apply"));
    // The copy may end during the click, and its rescan then runs already. In the frame where the
    // copy's end is taken the rescan starts, so wait_idle finds no idle gap between the two.
    EXPECT_TRUE(app().compare->syncing || app().compare->scanning);
    wait_idle();
    EXPECT_EQ(read_whole(right_ / "deep/er/new.txt"), "brand new");
    EXPECT_EQ(read_whole(left_ / "changed.txt"), "new right text");
    EXPECT_FALSE(fs::exists(right_ / "skip.txt"));
    EXPECT_TRUE(app().compare->sync_errors.empty());
    EXPECT_EQ(app().compare->sync_copied, 2u);
    // The rescan after the copy: the copies are identical, skip.txt is offered again.
    ASSERT_EQ(app().compare->rows.size(), 3u);
    // The copies are Same by size and date because sync_copy_file carries the source's time over
    // to the destination.
    EXPECT_EQ(app().compare->rows[0].status, CompareStatus::Same);
    EXPECT_EQ(app().compare->rows[1].status, CompareStatus::Same);
    // The rescan makes fresh rows, so the choice of Nothing is forgotten and the default for a
    // left-only file returns.
    EXPECT_EQ(app().compare->rows[2].action, SyncAction::ToRight);
    EXPECT_EQ(text("listed"), "1");
}

TEST_F(CompareWindowTest, SyncErrorsStayThroughRescansAndALinkIsNotWrittenThrough) {
    write(left_ / "a.txt", "A");
    write(left_ / "b.txt", "B");
    write(left_ / "c.txt", "C");
    write(left_ / "d.txt", "D");
    write(root_ / "outside.txt", "keep me");
    fs::create_symlink(root_ / "outside.txt", right_ / "d.txt");  // no row on the right: a link
    // For the scan d.txt is a left-only file like the others, so it gets a copy to the right. The
    // link is met only when the copy is made.
    start();
    open_and_wait();
    ASSERT_EQ(app().compare->rows.size(), 4u);
    fs::remove(left_ / "b.txt");  // gone between the scan and the copy
    ASSERT_TRUE(click_in("button:Apply"));
    ui().tick();
    // Replacements are counted from the rows, and no row has a right side, so the count is 0
    // despite the link.
    EXPECT_EQ(text("band:apply/text"), "Copy 4 file(s), replacing 0?");
    ASSERT_TRUE(click_in("band:apply/button:Apply"));
    wait_idle();
    // a.txt and c.txt are copied. The total still counts all four items, and the two errors come
    // in the order of the rows.
    EXPECT_EQ(app().compare->sync_copied, 2u);
    EXPECT_EQ(app().compare->sync_total, 4u);
    ASSERT_EQ(app().compare->sync_errors.size(), 2u);
    EXPECT_EQ(app().compare->sync_errors[0].path, left_ / "b.txt");
    EXPECT_EQ(app().compare->sync_errors[1].path, left_ / "d.txt");
    EXPECT_EQ(read_whole(root_ / "outside.txt"), "keep me");
    EXPECT_TRUE(fs::is_symlink(right_ / "d.txt"));
    EXPECT_EQ(read_whole(right_ / "a.txt"), "A");
    EXPECT_EQ(text("note"), "2 error(s) during the last sync.");
    // The rescan after the copy no longer lists b.txt.
    ASSERT_EQ(app().compare->rows.size(), 3u);
    ASSERT_TRUE(click_in("button:Compare again"));
    wait_idle();
    // Only a sync fills the error list; scanning again leaves it, so the note stays for the user
    // to read.
    EXPECT_EQ(text("note"), "2 error(s) during the last sync.");
}

TEST_F(CompareWindowTest, RefusedRootsShowAnAlert) {
    fs::create_directories(left_ / "inner");
    start();
    struct Case {
        const char* what;
        fs::path right;
    };
    // The left pane stays where it is while the right one moves to a folder inside it, to the same
    // folder, and to the folder that holds it.
    const Case cases[] = {
        {"nested", left_ / "inner"},
        {"same", left_},
        {"parent", root_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tab_navigate_to(active_tab(app().pane(PaneSide::Right)), c.right, false);
        // The alert of the case before is cleared, so the one checked below must come from this
        // key press.
        app().dialog.reset();
        ui().key_press(GLFW_KEY_S, kModCtrl | kModShift, "s");
        ui().tick();
        // Refused roots leave no window state behind; the alert takes its place.
        EXPECT_FALSE(app().compare.has_value());
        ASSERT_TRUE(app().dialog.has_value());
        const auto* m = std::get_if<dialog::Message>(&*app().dialog);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->title, "Compare and sync");
        EXPECT_EQ(m->message, "Both panes must show two different local folders, neither inside the other.");
    }
}

TEST_F(CompareWindowTest, TopBarAndPaletteOpenItAndCloseStopsTheWorkers) {
    start();
    ASSERT_TRUE(click("button:git-compare-arrows"));
    ASSERT_TRUE(app().compare.has_value());
    wait_idle();
    ASSERT_TRUE(click_in("dialog_header:Compare / Sync/close"));
    EXPECT_FALSE(app().compare.has_value());

    // The palette's entry opens it too; a second open replaces the first and stops its scan.
    Sender<CompareMessage> tx = fake_scan();
    // The flag is copied because opening the window again replaces the whole state, and the run in
    // it goes too.
    const zembops::CancelFlag first = app().compare->scan->cancel;
    run_palette_action(app(), PaletteAction{PaletteCommand::CompareSync});
    // The replaced scan was told to stop, so no worker goes on for a state that is gone.
    EXPECT_TRUE(first->load());
    ASSERT_TRUE(app().compare.has_value());
    EXPECT_TRUE(app().compare->scanning);
    // The new window takes its roots from the panes.
    EXPECT_EQ(app().compare->right_root, right_);
    // Closing while a scan runs sets its flag (a scan the test holds, so it cannot end first).
    Sender<CompareMessage> tx2 = fake_scan();
    // A frame has to pass so that the close button of this new state is drawn and can be clicked.
    ui().tick();
    const zembops::CancelFlag second = app().compare->scan->cancel;
    ASSERT_TRUE(click_in("dialog_header:Compare / Sync/close"));
    EXPECT_FALSE(app().compare.has_value());
    EXPECT_TRUE(second->load());
}

// The window's colours against the table of roles, in both themes.
TEST_F(CompareWindowTest, ColoursFollowTheThemeTable) {
    // The expected colours are written out per theme, so a changed theme value shows up here as a
    // failure. The warning and text colours are taken from the palette instead.
    struct Case {
        Theme theme;
        ui::Rgba accent, error, success, muted, background;
    };
    const Case cases[] = {
        {Theme::Light, ui::Rgba::rgb(30, 58, 138), ui::Rgba::rgb(200, 50, 42), ui::Rgba::rgb(19, 122, 78),
         ui::Rgba::rgb(90, 96, 114), ui::Rgba::rgb(253, 252, 250)},
        {Theme::Dark, ui::Rgba::rgb(91, 132, 232), ui::Rgba::rgb(232, 81, 71), ui::Rgba::rgb(62, 158, 108),
         ui::Rgba::rgb(125, 131, 148), ui::Rgba::rgb(12, 14, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme == Theme::Light ? "light" : "dark");
        restart_in_theme(c.theme);
        // The palette is looked up for the theme of this round; its slots give the colours that
        // have no column in the table.
        const ui::ThemePalette p = ui::theme_palette(c.theme == Theme::Dark);
        CompareState s;
        s.left_root = left_;
        s.right_root = right_;
        s.criterion = CompareCriterion::Sha256;
        // The state is filled by hand, digests included, so no worker has to run and each row
        // shows one status: left only, same size with different content, and different content.
        CompareRow one;
        one.rel_path = "one";
        one.left = FileStamp{1, std::nullopt};
        one.status = CompareStatus::LeftOnly;
        one.action = SyncAction::ToRight;
        CompareRow twin;
        twin.rel_path = "twin";
        twin.left = twin.right = FileStamp{5, std::nullopt};
        twin.status = CompareStatus::Same;
        twin.left_hash = zembops::Digest{};
        // Only the first byte differs from the left digest, which is enough to make the contents
        // count as different.
        twin.right_hash = zembops::Digest{1};
        // Copied from twin, digests included. Only the right size changes, 6 against 5, and that
        // turns the error colour into the warning one.
        CompareRow size = twin;
        size.rel_path = "size";
        size.right = FileStamp{6, std::nullopt};
        s.rows = {one, twin, size};
        app().compare = std::move(s);
        ui().ticks(2);
        EXPECT_EQ(item("compare_window/dialog_header:Compare / Sync")->tint, c.accent);
        EXPECT_EQ(colour("table/row:0/status"), c.accent);
        EXPECT_EQ(colour("table/row:1/status"), c.error);
        EXPECT_EQ(colour("table/row:2/status"), p[ui::kSlotWarning]);
        EXPECT_EQ(colour("table/row:1/path"), p[ui::kSlotText]);
        // With neither side files nor errors to report, the note shows the number of actions in
        // the muted colour.
        EXPECT_EQ(colour("note"), c.muted);
        const ui::ProbeItem* apply = item("compare_window/button:Apply");
        ASSERT_NE(apply, nullptr);
        // The row named one has a copy chosen, so Apply is enabled, and its colour and tint are
        // the theme's background colour.
        EXPECT_EQ(apply->color, c.background);
        EXPECT_EQ(apply->tint, c.background);
        EXPECT_EQ(item("compare_window/button:Apply/icon:check")->size, 14.0f);
        EXPECT_EQ(item("compare_window/button:Write a .sha256")->color, p[ui::kSlotText]);
        // The result is set directly, as if two side files had been written; the next frame turns
        // the note to the success colour.
        app().compare->sidecars_written = 2;
        ui().tick();
        EXPECT_EQ(colour("note"), c.success);
        // The side-file count is still set, so this also shows the precedence: an error of the
        // last sync wins over the success note.
        app().compare->sync_errors.push_back({left_ / "x", "failed"});
        ui().tick();
        EXPECT_EQ(colour("note"), c.error);
    }
}

}  // namespace
}  // namespace tf
