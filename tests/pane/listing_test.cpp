// Reloading and installing local and archive listings (remote ones in
// remote_listing_test.cpp).
#include "pane/listing.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "archive/archive_tab.h"
#include "pane/local_listing.h"
#include "pane/navigation.h"
#include "pane/tab.h"
#include "pane_test_support.h"
#include "platform/dir_listing.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

using test::names_of;
using test::TempDir;
using V = std::vector<std::string>;

// Checks how a tab turns a listing into rows, whether the listing comes from a real folder or from
// an archive index held in memory. Rows reach the tab through tab_new, tab_reload_listing or
// tab_navigate_to, or from a listing handed straight to tab_apply_listing. The Install tests then
// look at what an install does to the state around the rows: cursor, selection, path text and
// error. There listing_generation serves as the witness, since it goes up by one when a listing is
// installed and stays put when it is skipped.
TEST(LocalReload, SortsFoldersFirstWithParentRow) {
    TempDir dir;
    for (const char* f : {"file10", "file2", "File3", "file1"}) test::write_file(dir / f, "x");
    std::filesystem::create_directory(dir / "zeta");
    std::filesystem::create_directory(dir / "Alpha");
    Tab tab = tab_new(dir.path(), false);
    // Names compare without regard to case and with runs of digits read as numbers: file2, File3,
    // file10. Plain byte order would put File3 first and file10 before file2.
    EXPECT_EQ(names_of(tab), (V{"..", "Alpha", "zeta", "file1", "file2", "File3", "file10"}));
    EXPECT_TRUE(tab.entries[0].is_parent);
    EXPECT_TRUE(tab.entries[0].is_dir);
    EXPECT_EQ(tab.entries[0].path(), dir.path().parent_path());
    EXPECT_FALSE(tab.entries[0].modified.has_value());
    EXPECT_FALSE(tab.listing_error.has_value());
    EXPECT_EQ(tab.path_text, path_utf8(dir.path()));

    // Setting the order alone moves no row; the reload applies it. Descending reverses folders and
    // files each within their own group, while ".." stays on top and folders stay ahead of files.
    tab.sort_order = SortOrder::Desc;
    tab_reload_listing(tab, false);
    EXPECT_EQ(names_of(tab), (V{"..", "zeta", "Alpha", "file10", "File3", "file2", "file1"}));
}

TEST(LocalReload, RootHasNoParentRow) {
    // The root of the file system the temporary folder is on: '/', or a drive's root.
    TempDir dir;
    Tab tab = tab_new(dir.path().root_path(), false);
    // Fatal on purpose of the next line: entries[0] of an empty list would be out of bounds.
    ASSERT_FALSE(tab.entries.empty());
    EXPECT_FALSE(tab.entries[0].is_parent);
}

TEST(LocalReload, FailureLeavesParentRowAndErrorText) {
    TempDir dir;
    Tab tab = tab_new(dir / "missing", false);
    ASSERT_EQ(tab.entries.size(), 1u);
    EXPECT_TRUE(tab.entries[0].is_parent);
    // The parent row is there although the folder never existed, so the user can still leave a
    // folder that fails to list.
    EXPECT_EQ(tab.entries[0].path(), dir.path());
    // The listing's own error (its text on Linux is checked in local_listing_linux_test).
    const auto listed = list_local_folder(dir / "missing", false);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().os_code, ENOENT);
    EXPECT_EQ(tab.listing_error, listed.error().text);
    EXPECT_EQ(tab.cursor, 0u);
}

TEST(LocalReload, SuccessClearsTheError) {
    TempDir dir;
    Tab tab = tab_new(dir / "later", false);
    ASSERT_TRUE(tab.listing_error);
    std::filesystem::create_directory(dir / "later");
    tab_reload_listing(tab, false);
    EXPECT_FALSE(tab.listing_error);
}

TEST(LocalReload, ShowHiddenIsHonouredByTabNew) {
    TempDir dir;
    test::write_file(dir / ".hidden", "x");
    // One row is ".." alone, with .hidden filtered out; two rows are ".." and .hidden.
    EXPECT_EQ(tab_new(dir.path(), false).entries.size(), 1u);
    EXPECT_EQ(tab_new(dir.path(), true).entries.size(), 2u);
}

// Starts each test with known row numbers: ".." is 0, "a" is 1, up to "e" at 5, so a cursor value
// in a test names a row. If the listing differs, the fatal check in SetUp keeps the test body from
// running.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"a", "b", "c", "d", "e"}) test::write_file(dir / f, f);
        tab = tab_new(dir.path(), false);
        ASSERT_EQ(names_of(tab), (V{"..", "a", "b", "c", "d", "e"}));
    }
    TempDir dir;
    Tab tab;
};

TEST_F(Install, QuietReinstallOfUnchangedListingChangesNothing) {
    tab.cursor = 3;
    tab.selection.insert(dir / "b");
    tab.selection.insert(dir / "gone");  // would be dropped by a real install
    tab.scroll_to_cursor = false;
    tab.path_text = "/typed/by/hand";
    // An unchanged generation shows that the install was skipped as a whole, not that it wrote the
    // same values again.
    const auto gen = tab.listing_generation;
    const auto before = tab.entries;
    // The last argument asks for a quiet install. The fresh listing carries no ".." row while the
    // tab's entries do, and the two must still count as equal.
    tab_apply_listing(tab, list_local_folder(dir.path(), false), true);
    EXPECT_EQ(tab.entries, before);
    EXPECT_EQ(tab.cursor, 3u);
    EXPECT_EQ(tab.selection.size(), 2u);
    EXPECT_FALSE(tab.scroll_to_cursor);
    EXPECT_EQ(tab.path_text, "/typed/by/hand");
    EXPECT_EQ(tab.listing_generation, gen);
}

TEST_F(Install, QuietReinstallOfChangedListingKeepsCursorOnItsPath) {
    tab.cursor = 3;  // "c"
    tab.selection.insert(dir / "d");
    tab.selection.insert(dir / "a");
    tab.path_text = "/typed";
    // Removing "a" moves "c" from row 3 to row 2. The cursor has to follow the path, as keeping
    // index 3 would land on "d". The selected "a" is dropped because its path is no longer listed,
    // while "d" stays selected.
    std::filesystem::remove(dir / "a");
    tab_apply_listing(tab, list_local_folder(dir.path(), false), true);
    EXPECT_EQ(names_of(tab), (V{"..", "b", "c", "d", "e"}));
    EXPECT_EQ(tab.cursor, 2u);
    EXPECT_EQ(tab.entries[tab.cursor].name, "c");
    EXPECT_EQ(tab.selection.size(), 1u);
    EXPECT_TRUE(tab.selection.contains(dir / "d"));
    EXPECT_EQ(tab.path_text, "/typed");  // same folder: text being typed survives
    EXPECT_FALSE(tab.scroll_to_cursor);
}

// When the cursor's path is gone there is nothing to follow, so the index is kept: "bb" sorts into
// the row "b" had, and the cursor stays at 2.
TEST_F(Install, RenamedCursorRowKeepsIndexOrClamps) {
    tab.cursor = 2;  // "b"
    std::filesystem::rename(dir / "b", dir / "bb");
    tab_reload_listing(tab, false);
    EXPECT_EQ(tab.cursor, 2u);
    EXPECT_EQ(tab.entries[2].name, "bb");

    // The rows are now "..", a, bb, c, d, e. Taking away d and e leaves four, so index 5 must come
    // down to 3.
    tab.cursor = 5;  // "e"
    std::filesystem::remove(dir / "e");
    std::filesystem::remove(dir / "d");
    tab_reload_listing(tab, false);
    EXPECT_EQ(tab.cursor, 3u);  // clamped to the last row
}

TEST_F(Install, EmptyListingClampsToZero) {
    Tab t;
    t.path = "/";
    t.cursor = 7;
    // This listing has no rows at all, not even a parent row, as the path is the root. Clamping to
    // the count minus one would wrap around on an unsigned zero, so the empty case needs its own
    // answer, 0.
    tab_apply_listing(t, Listing(t.path), false);
    EXPECT_TRUE(t.entries.empty());
    EXPECT_EQ(t.cursor, 0u);
}

TEST_F(Install, QuietSameErrorChangesNothingButDifferentErrorInstalls) {
    std::filesystem::remove_all(dir.path());
    tab_reload_listing(tab, false);
    const auto missing = list_local_folder(dir.path(), false);
    ASSERT_FALSE(missing);
    ASSERT_EQ(tab.listing_error, missing.error().text);
    tab.path_text = "/typed";
    const auto gen = tab.listing_generation;
    // The error comes from a second, separate attempt at listing the folder, so equality rests on
    // the error's content.
    tab_apply_listing(tab, std::unexpected(missing.error()), true);
    EXPECT_EQ(tab.listing_generation, gen);
    const Error denied = os_error(EACCES);
    // Without two different texts, the check of listing_error below could pass on the old error.
    ASSERT_NE(denied.text, missing.error().text);
    tab_apply_listing(tab, std::unexpected(denied), true);
    EXPECT_EQ(tab.listing_error, denied.text);
    // gen was taken before both quiet calls, so plus one means that only the second was installed.
    EXPECT_EQ(tab.listing_generation, gen + 1);
}

TEST_F(Install, QuietEqualityIgnoresNamesButNotSizes) {
    auto rows = list_local_folder(dir.path(), false)->to_entries();
    // Only the display name changes; the path in each row stays as it was, so the quiet comparison
    // still finds the listings equal.
    for (auto& r : rows) r.name = "renamed-" + r.name;
    const auto gen = tab.listing_generation;
    tab_apply_listing(tab, Listing::from_entries(dir.path(), rows), true);
    EXPECT_EQ(tab.listing_generation, gen);  // path, is_dir, size, modified only
    // One byte more in a single row is enough to make the listing count as changed.
    rows[0].size += 1;
    tab_apply_listing(tab, Listing::from_entries(dir.path(), rows), true);
    EXPECT_EQ(tab.listing_generation, gen + 1);
}

TEST_F(Install, NonQuietReloadOfSameFolderReinstalls) {
    tab.path_text = "/typed";
    const auto gen = tab.listing_generation;
    tab_reload_listing(tab, false);
    // Nothing changed on disk, yet the generation rises: the shortcut for equal listings belongs
    // to quiet installs only. Text typed in the path bar survives all the same, because the folder
    // is the same.
    EXPECT_EQ(tab.listing_generation, gen + 1);
    EXPECT_EQ(tab.path_text, "/typed");
}

// Moving to another folder overwrites path_text, unlike a reload of the folder already shown,
// which keeps what was typed.
TEST_F(Install, NavigationWritesPathTextEvenBetweenSiblings) {
    std::filesystem::create_directory(dir / "s1");
    std::filesystem::create_directory(dir / "s2");
    tab_navigate_to(tab, dir / "s1", false);
    EXPECT_EQ(tab.path_text, path_utf8(dir / "s1"));
    // Both siblings' first row is the same parent row: the path bar still follows.
    tab_navigate_to(tab, dir / "s2", false);
    EXPECT_EQ(tab.path_text, path_utf8(dir / "s2"));
}

// --- archive listings from hand-made indexes ---

ArchiveIndexEntry member(std::string name, std::uint64_t size = 0, std::optional<FileTime> t = std::nullopt,
                         bool dir = false) {
    // The values go in by position, so their order must match the fields of ArchiveIndexEntry. A
    // call with just a name makes a file of size 0 without a time.
    return ArchiveIndexEntry{std::move(name), size, t, dir};
}

// Makes a tab that stands inside an archive, at its root or at the inner folder given with
// backslashes, and lists it from the given index. The 3 in the virtual root is the number that
// shows up in expected paths such as \ARCHIVE\3.
Tab archive_tab(std::vector<ArchiveIndexEntry> index, std::string inner = {}) {
    Tab tab;
    ArchiveTabState a;
    a.archive_path = "/home/ann/dl/photos.zip";
    a.virtual_root = archive_virtual_root(3);
    a.index = std::move(index);
    // Has to come before the move below, which leaves a.virtual_root unusable.
    tab.path = inner.empty() ? a.virtual_root : path_join(a.virtual_root, inner);
    tab.archive = std::move(a);
    tab_reload_listing(tab, false);
    return tab;
}

TEST(ArchiveListing, ImpliedFolderAtRootWithoutTime) {
    // No member stands for "docs" itself; the row is inferred from the file's name. Its size and
    // time stay empty and are not borrowed from the file's 42 and 1000.
    Tab tab = archive_tab({member("docs/readme.txt", 42, 1000)});
    ASSERT_EQ(names_of(tab), (V{"..", "docs"}));
    EXPECT_EQ(path_utf8(tab.entries[0].path()), "\\ARCHIVE");  // opening it leaves the archive
    // Held by value, because navigating below replaces tab.entries while docs.path is still
    // needed.
    const FileEntry docs = tab.entries[1].entry();
    EXPECT_TRUE(docs.is_dir);
    EXPECT_FALSE(docs.modified.has_value());
    EXPECT_EQ(docs.size, 0u);
    EXPECT_EQ(path_utf8(docs.path), "\\ARCHIVE\\3\\docs");
    // The path bar shows the archive's file name and the inner path, not the virtual path with its
    // number.
    EXPECT_EQ(tab.path_text, "photos.zip:\\");
    EXPECT_FALSE(tab.listing_error);

    tab_navigate_to(tab, docs.path, false);
    ASSERT_EQ(names_of(tab), (V{"..", "readme.txt"}));
    EXPECT_EQ(path_utf8(tab.entries[0].path()), "\\ARCHIVE\\3");
    EXPECT_EQ(tab.entries[1].size, 42u);
    EXPECT_EQ(tab.entries[1].modified, 1000u);
    EXPECT_EQ(tab.entries[1].extension, "txt");
    EXPECT_EQ(tab.path_text, "photos.zip:\\docs");
}

TEST(ArchiveListing, FoldersByBytesThenFilesInIndexOrderThenSorted) {
    std::vector<ArchiveIndexEntry> idx = {
        member("b", 0, std::nullopt, true), member("B/x", 1),      member("a", 0, std::nullopt, true),
        member("a/inner.txt", 3),           member("z.txt", 5, 7), member("y.TXT", 6, 8),
        member("c", 0, std::nullopt, true),
    };
    ArchiveTabState a{"/x.zip", archive_virtual_root(1), idx};
    auto raw = archive_folder_rows(a, a.virtual_root);
    V raw_names;
    for (auto& r : raw) raw_names.push_back(r.name);
    // Seven members give six rows: "B" exists only through B/x, and "a" appears once although both
    // its own member and a/inner.txt name it. "B" comes first because capitals precede small
    // letters in byte order.
    EXPECT_EQ(raw_names, (V{"B", "a", "b", "c", "z.txt", "y.TXT"}));

    a.virtual_root = archive_virtual_root(1);
    Tab tab;
    tab.path = a.virtual_root;
    tab.archive = a;
    tab.sort_column = SortColumn::Modified;
    tab_reload_listing(tab, false);
    // Under Modified no folder has a time: they keep their byte order.
    EXPECT_EQ(names_of(tab), (V{"..", "B", "a", "b", "c", "z.txt", "y.TXT"}));
    tab.sort_column = SortColumn::Name;
    tab_reload_listing(tab, false);
    // b and B compare equal: the stable sort keeps their byte order.
    EXPECT_EQ(names_of(tab), (V{"..", "a", "B", "b", "c", "y.TXT", "z.txt"}));
}

TEST(ArchiveListing, InnerFolderSkipsOwnMemberAndDeeperLevels) {
    // Both summer members fold into one "summer" row. "2019x/other" and "20" resemble the folder's
    // name but do not start with "2019/", and the plain "2019" members name the folder itself.
    Tab tab = archive_tab({member("2019", 0, std::nullopt, true), member("2019/summer", 0, std::nullopt, true),
                           member("2019/summer/beach.jpg", 9), member("2019/note.md", 4), member("2019x/other", 1),
                           member("2019"), member("20")},
                          "2019");
    EXPECT_EQ(names_of(tab), (V{"..", "summer", "note.md"}));
    EXPECT_EQ(path_utf8(tab.entries[0].path()), "\\ARCHIVE\\3");
}

TEST(ArchiveListing, CaseSensitivePrefixAndOddComponentsBuildNoRow) {
    // "docs/sub/.." does not even yield a "sub" row: one odd component rules out the whole name,
    // not just the part from there on.
    Tab tab = archive_tab({member("Docs/a.txt", 1), member("docs//odd", 1), member("docs/../up", 1),
                           member("docs/./here", 1), member("docs/sub/..", 1), member("docs/kept.txt", 2)},
                          "docs");
    // "Docs/" does not match "docs/"; names with an empty, "." or ".." component stay in
    // the index but build no row (no folder named "", "." or "..").
    EXPECT_EQ(names_of(tab), (V{"..", "kept.txt"}));
}

TEST(ArchiveListing, MissingInnerFolderGivesParentRowOnly) {
    // A folder absent from the index is no error, unlike a missing local folder; it lists as
    // empty.
    Tab tab = archive_tab({member("a.txt", 1)}, "nowhere\\deeper");
    EXPECT_EQ(names_of(tab), (V{".."}));
    EXPECT_EQ(tab.path_text, "photos.zip:\\nowhere\\deeper");
    EXPECT_FALSE(tab.listing_error);
}

TEST(ArchiveListing, CursorStaysOnItsRowAcrossReload) {
    Tab tab = archive_tab({member("b.txt", 1), member("a.txt", 2)});
    ASSERT_EQ(names_of(tab), (V{"..", "a.txt", "b.txt"}));
    tab.cursor = 2;
    tab.sort_order = SortOrder::Desc;
    tab_reload_listing(tab, false);
    EXPECT_EQ(names_of(tab), (V{"..", "b.txt", "a.txt"}));
    // Descending order puts b.txt in row 1, and the cursor moves from 2 to 1 with it.
    EXPECT_EQ(tab.cursor, 1u);
}

}  // namespace
}  // namespace tf
