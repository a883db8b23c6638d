// Paths on a system of drives: rows under a drive folder join and compare with '\', and
// the parent step climbs a drive path to its root and a share path to its share.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "pane/listing.h"
#include "pane/listing_rows.h"
#include "pane/navigation.h"
#include "pane/tab.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "util/path_compare.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Pins how drive and share paths behave in a listing's rows, a tab's navigation, slash-separated
// relative names and tab captions. Paths go in through path_from_utf8 and are mostly compared as
// the text path_utf8 gives back, so a wrong separator fails as surely as a wrong folder. The first
// test fills a Listing by hand, while the climbing tests set the listing wait budget and then
// drive a Tab with tab_new, tab_go_parent and tab_go_back, once over fixed paths and once over a
// real temporary tree.
TEST(DrivePaths, RowsUnderADriveFolderJoinWithBackslashAndCompareByComponents) {
    Listing rows(path_from_utf8("C:\\x\\y"));
    rows.add("été.txt", "été.txt", "txt", 3, std::nullopt, false, false, false);
    FileEntry sub;
    sub.name = "日本";
    sub.path = path_from_utf8("C:\\x\\y\\日本");
    sub.is_dir = true;
    rows.push_back(sub);
    // The parent row lands at index 0 although it is added last, so the two rows added before it
    // are checked at 1 and 2. The dereference relies on C:\x\y having a parent.
    rows.insert_parent(*path_parent(rows.folder()));
    ASSERT_EQ(rows.size(), 3u);

    EXPECT_EQ(path_utf8(rows[0].path()), "C:\\x");
    EXPECT_TRUE(rows[0].is_parent);
    EXPECT_EQ(path_utf8(rows[1].path()), "C:\\x\\y\\été.txt");
    std::string buf;
    EXPECT_EQ(rows[1].path_bytes(buf), "C:\\x\\y\\été.txt");
    // Either separator, repeated or trailing, names the same row.
    EXPECT_TRUE(rows[1].path_is(path_from_utf8("C:/x/y/été.txt")));
    EXPECT_TRUE(rows[1].path_is(path_from_utf8("C:\\x\\\\y\\été.txt\\")));
    EXPECT_FALSE(rows[1].path_is(path_from_utf8("D:\\x\\y\\été.txt")));
    // Without a separator after the colon the path is relative to the drive's current folder, so
    // it must not match the rooted one.
    EXPECT_FALSE(rows[1].path_is(path_from_utf8("C:x\\y\\été.txt")));
    // The entry under the folder is stored as a name, not a whole path.
    EXPECT_FALSE(rows[2].whole_path);
    EXPECT_EQ(rows[2].raw_name(), "日本");
    EXPECT_EQ(rows[2].path(), sub.path);
    EXPECT_EQ(rows[2].entry(), sub);
}

TEST(DrivePaths, ParentClimbsADrivePathToItsRootAndAShareToItsShare) {
    set_listing_wait_budget(std::chrono::seconds(60));
    struct Case {
        const char* start;
        std::vector<const char*> climb;  // each parent step's path, up to where it stops
    };
    const Case cases[] = {
        {"C:\\x\\y", {"C:\\x", "C:\\"}},
        {"C:/x/y/", {"C:\\x", "C:\\"}},
        {"\\\\server\\share\\docs\\2019", {"\\\\server\\share\\docs", "\\\\server\\share\\"}},
    };
    for (const Case& c : cases) {
        Tab tab = tab_new(path_from_utf8(c.start), false);
        for (const char* step : c.climb) {
            tab_go_parent(tab, false);
            EXPECT_EQ(path_utf8(tab.path), step) << c.start;
        }
        const fs::path top = tab.path;
        tab_go_parent(tab, false);  // a root has no parent: nothing moves
        EXPECT_EQ(tab.path, top) << c.start;
        // Only steps that moved leave a history entry: two climbs from C:\x\y give two, and the
        // refused third adds none.
        EXPECT_EQ(tab.back.size(), c.climb.size()) << c.start;
        tab_go_back(tab, false);
        if (c.climb.size() > 1) EXPECT_EQ(path_utf8(tab.path), c.climb[c.climb.size() - 2]) << c.start;
    }
}

TEST(DrivePaths, ARealFolderTreeIsClimbedAndItsNamesRelativeBelowItsBase) {
    set_listing_wait_budget(std::chrono::seconds(60));
    test::TempDir dir;
    const fs::path deep = dir.path() / path_from_utf8("Été") / path_from_utf8("日本語");
    fs::create_directories(deep);
    test::write_file(deep / path_from_utf8("ü.txt"), "x");
    Tab tab = tab_new(deep, false);
    ASSERT_FALSE(tab.listing_error) << *tab.listing_error;
    EXPECT_EQ(tab.entries.size(), 2u);  // ".." and the file
    tab_go_parent(tab, false);
    EXPECT_TRUE(paths_equal(tab.path, dir.path() / path_from_utf8("Été")));
    ASSERT_FALSE(tab.listing_error) << *tab.listing_error;
    bool found = false;
    for (const RowView r : tab.entries)
        found = found || (r.name == "日本語" && r.is_dir && paths_equal(r.path(), deep));
    EXPECT_TRUE(found);
    EXPECT_EQ(relative_slash_path(dir.path(), deep / path_from_utf8("ü.txt")), "Été/日本語/ü.txt");
    // Both separators come out as '/', and the base matches although it is spelled with the other
    // one.
    EXPECT_EQ(relative_slash_path(path_from_utf8("C:\\x"), path_from_utf8("C:/x/a\\b")), "a/b");
}

TEST(DrivePaths, ALocalTabsCaptionIsItsLastNameOrItsWholeRoot) {
    struct Case {
        const char* path;
        const char* caption;
    };
    const Case cases[] = {
        {"C:\\Users\\ann", "ann"},
        {"C:/Données/日本語/", "日本語"},
        {"C:\\", "C:\\"},
        {"\\\\server\\share\\docs", "docs"},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
    };
    for (const Case& c : cases) {
        Tab tab;
        tab.path = path_from_utf8(c.path);
        EXPECT_EQ(tab_title(tab), c.caption) << c.path;
    }
}

}  // namespace
}  // namespace tf
