// Navigation, history, leaving archives, recent folders (those of remote tabs in
// remote_tabs_test.cpp).
#include "pane/navigation.h"

#include <gtest/gtest.h>

#include "archive/archive_index.h"
#include "navigation_fixture.h"
#include "pane/listing.h"
#include "pane_test_support.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

using test::TempDir;

// Each field is given a non-default value first, so the checks below show that navigating reset it
// and did not just find it empty.
TEST_F(Nav, NavigateRecordsBackAndClearsState) {
    tab.filter = "f";
    tab.focus_filter = true;
    tab.cursor = 2;
    tab.selection.insert(dir / "a" / "f.txt");
    tab.forward.push_back(dir / "c");
    tab_navigate_to(tab, dir / "a" / "b", false);
    EXPECT_EQ(tab.path, dir / "a" / "b");
    ASSERT_EQ(tab.back.size(), 1u);
    EXPECT_EQ(tab.back[0], dir / "a");
    EXPECT_TRUE(tab.forward.empty());
    EXPECT_TRUE(tab.filter.empty());
    EXPECT_FALSE(tab.focus_filter);
    EXPECT_EQ(tab.cursor, 0u);
    EXPECT_TRUE(tab.selection.empty());
    EXPECT_TRUE(tab.scroll_to_cursor);
}

TEST_F(Nav, SamePathOnlyReloads) {
    tab.filter = "f";
    tab.cursor = 1;
    // Appending with += keeps the folder and adds a bare slash, where /= would take "/" as a
    // rooted path and drop the folder. The target therefore differs from tab.path in text only and
    // must count as the same folder: no history entry, with filter and cursor kept.
    tab_navigate_to(tab, std::filesystem::path(dir / "a") += "/", false);
    EXPECT_TRUE(tab.back.empty());
    EXPECT_EQ(tab.filter, "f");
    EXPECT_EQ(tab.cursor, 1u);
    EXPECT_FALSE(tab.scroll_to_cursor);
}

TEST_F(Nav, BackForwardAndNewNavigationEmptiesForward) {
    tab_navigate_to(tab, dir / "a" / "b", false);
    tab.filter = "keep";
    // Going back moves the folder being left onto the other history: back goes from [a] to empty
    // and forward from empty to [a/b]. Going forward reverses this.
    tab_go_back(tab, false);
    EXPECT_EQ(tab.path, dir / "a");
    EXPECT_EQ(tab.filter, "keep");  // back keeps the filter
    ASSERT_EQ(tab.forward.size(), 1u);
    EXPECT_TRUE(tab.back.empty());
    tab_go_forward(tab, false);
    EXPECT_EQ(tab.path, dir / "a" / "b");
    EXPECT_EQ(tab.back.size(), 1u);
    EXPECT_TRUE(tab.forward.empty());
    tab_go_back(tab, false);
    // The step back just before leaves a/b in forward, so this navigation has an entry to discard.
    // Back then holds only a, the folder left for c.
    tab_navigate_to(tab, dir / "c", false);
    EXPECT_TRUE(tab.forward.empty());
    EXPECT_EQ(tab.back.size(), 1u);
    // Empty histories: nothing happens.
    Tab fresh = tab_new(dir / "c", false);
    tab_go_back(fresh, false);
    tab_go_forward(fresh, false);
    EXPECT_EQ(fresh.path, dir / "c");
    EXPECT_FALSE(fresh.scroll_to_cursor);
}

TEST_F(Nav, ParentIsRecordedAndRootHasNone) {
    tab_go_parent(tab, false);
    EXPECT_EQ(tab.path, dir.path());
    EXPECT_EQ(tab.back.size(), 1u);
    // The root of the file system the folder is on: '/', or a drive's root.
    const std::filesystem::path top = dir.path().root_path();
    Tab root = tab_new(top, false);
    // The parent of a root is that root, so going up must stop there without recording a history
    // entry.
    tab_go_parent(root, false);
    EXPECT_EQ(root.path, top);
    EXPECT_TRUE(root.back.empty());
}

TEST_F(Nav, UnlistableFolderStillChangesPathAndHistory) {
    // Path and history change even when the folder can't be listed, which is what lets the user go
    // back. Listing a again then clears the error.
    tab_navigate_to(tab, dir / "missing", false);
    EXPECT_EQ(tab.path, dir / "missing");
    EXPECT_EQ(tab.back.size(), 1u);
    EXPECT_TRUE(tab.listing_error);
    tab_go_back(tab, false);
    EXPECT_FALSE(tab.listing_error);
}

// Builds a tab inside an archive by hand, with its index in memory. The index names two files
// only; the folders 2019 and 2019/summer exist just as parts of the first file's path.
Tab archive_tab_in(const std::filesystem::path& folder) {
    Tab tab = tab_new(folder, false);
    ArchiveTabState a;
    a.archive_path = folder / "photos.zip";
    a.virtual_root = archive_virtual_root(1);
    a.index = {{"2019/summer/beach.jpg", 9, 1, false}, {"top.txt", 1, 1, false}};
    tab.back.clear();
    // Read the virtual root before the state is moved into the tab on the next line.
    tab.path = a.virtual_root;
    tab.archive = std::move(a);
    tab_reload_listing(tab, false);
    return tab;
}

TEST_F(Nav, ArchiveParentStepsUpInsideThenLeavesAtRoot) {
    test::write_file(dir / "photos.zip", "PK");
    Tab t = archive_tab_in(dir.path());
    tab_navigate_to(t, "\\ARCHIVE\\1\\2019\\summer", false);
    EXPECT_EQ(t.path_text, "photos.zip:\\2019\\summer");
    tab_go_parent(t, false);
    EXPECT_TRUE(paths_equal(t.path, "\\ARCHIVE\\1\\2019"));
    // Two entries: the virtual root, recorded on entering summer, and summer itself, recorded on
    // going up.
    EXPECT_EQ(t.back.size(), 2u);
    tab_navigate_to(t, dir / "c", false);  // outside the archive: ignored
    EXPECT_TRUE(paths_equal(t.path, "\\ARCHIVE\\1\\2019"));
    tab_go_parent(t, false);
    EXPECT_TRUE(paths_equal(t.path, "\\ARCHIVE\\1"));
    // Set so that leaving is seen to reset them. Steps inside the archive keep history, but
    // leaving it empties both lists, whose virtual paths belong to the archive.
    t.filter = "zz";
    t.focus_filter = true;
    t.cursor = 2;
    tab_go_parent(t, false);  // leaves the archive
    EXPECT_EQ(t.path, dir.path());
    EXPECT_TRUE(t.is_local());
    EXPECT_TRUE(t.back.empty());
    EXPECT_TRUE(t.forward.empty());
    EXPECT_TRUE(t.filter.empty());
    EXPECT_FALSE(t.focus_filter);
    EXPECT_EQ(t.cursor, 0u);
    EXPECT_TRUE(t.scroll_to_cursor);
    EXPECT_EQ(t.path_text, path_utf8(dir.path()));
    EXPECT_FALSE(t.listing_error);
}

TEST(RelativeSlashPath, Cases) {
    EXPECT_EQ(relative_slash_path("\\ARCHIVE\\3", "\\ARCHIVE\\3\\docs\\2019"), "docs/2019");
    EXPECT_EQ(relative_slash_path("\\ARCHIVE\\3", "\\ARCHIVE\\3"), "");
    // A path outside the base gives the same empty text as the base itself, so a caller can't tell
    // the two apart by the result.
    EXPECT_EQ(relative_slash_path("\\ARCHIVE\\3", "\\ARCHIVE\\4\\docs"), "");
    // Both kinds of slash separate components, and the "." and the trailing separator drop out.
    EXPECT_EQ(relative_slash_path("\\ARCHIVE\\3", "\\ARCHIVE\\3\\.\\a/b\\"), "a/b");
    EXPECT_EQ(relative_slash_path("/base", "/base/x/y"), "x/y");
}

TEST(RecentFolders, HistoryNewestFirstWithoutActiveOrDuplicates) {
    TempDir dir;
    for (const char* n : {"p", "q", "r", "s", "shown"}) std::filesystem::create_directory(dir / n);
    Pane left = new_pane(dir / "shown", false);
    Pane right = new_pane(dir / "shown", false);
    // This reference holds only until the push_back into left.tabs below, which may move the tabs,
    // so this history is filled first.
    Tab& l = left.tabs[0];
    l.back = {dir / "p", dir / "q", dir / "shown", dir / "gone"};
    Tab other = tab_new(dir / "s", false);
    other.back = {dir / "r", dir / "q/"};
    left.tabs.push_back(std::move(other));
    right.tabs[0].back = {dir / "s", dir / "p"};
    test::write_file(dir / "file", "x");
    right.tabs[0].back.push_back(dir / "file");
    // Each history is read from its end. The first tab gives q and p, as gone does not exist and
    // shown is the active folder. The second adds r, since "q/" equals q. The right pane adds s,
    // since file is no folder and p is already there.
    auto rec = recent_folders(left, right);
    ASSERT_EQ(rec.size(), 4u);
    EXPECT_EQ(rec[0], dir / "q");
    EXPECT_EQ(rec[1], dir / "p");
    EXPECT_EQ(rec[2], dir / "r");
    EXPECT_EQ(rec[3], dir / "s");  // s is shown by a tab that is not active: allowed
}

}  // namespace
}  // namespace tf
