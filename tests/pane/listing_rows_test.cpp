// Compact listing rows: every row comes back with the fields it was given, its path made
// from the listing's folder and its raw name, and searched without making the path.
#include "pane/listing_rows.h"

#include <gtest/gtest.h>

#include <random>

#include "pane/listing.h"
#include "pane/local_listing.h"
#include "pane/selection.h"
#include "pane/tab.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"

namespace tf {
namespace {

using test::TempDir;

FileEntry make(std::string name, std::filesystem::path path, bool dir = false) {
    FileEntry e;
    e.name = std::move(name);
    e.path = std::move(path);
    e.is_dir = dir;
    if (!dir) e.extension = extension_of_name(e.name);
    e.size = dir ? 0 : 17;
    e.modified = 5;
    return e;
}

// Rows of every shape come back field for field, whatever the folder's syntax; the arena
// holds no whole path unless the row's path is not folder + name.
TEST(ListingRows, RowsKeepEveryFieldAndTheirPath) {
    struct Case {
        const char* folder;
        FileEntry row;
    };
    FileEntry link = make("l", "/data/l");
    link.is_link = true;
    link.hidden = true;
    link.modified.reset();
    const Case cases[] = {
        {"/data", make("a.TXT", "/data/a.TXT")},
        {"/data/", make("b", "/data/b", true)},
        {"/", make("etc", "/etc", true)},
        {"/data", link},
        {"/data", make("x\xEF\xBF\xBDy.bin", std::string("/data/x\xFFy.bin"))},  // raw bytes beside the text
        {"/data", make("elsewhere", "/other/elsewhere")},                        // not under the folder
        {"/data", make("shown", "/data/stored#1")},                              // raw name differs
        {"\\ARCHIVE\\3", make("m.zip", "\\ARCHIVE\\3\\m.zip")},
        {"\\REMOTE\\sftp\\h_22\\", make("r", "\\REMOTE\\sftp\\h_22\\r", true)},
        {"", make("rel", "rel")},
        {"/data", parent_row("/")},
    };
    Listing all("/data");
    for (const Case& c : cases) {
        Listing one(c.folder);
        one.push_back(c.row);
        ASSERT_EQ(one.size(), 1u);
        const RowView v = one[0];
        EXPECT_TRUE(v == c.row) << c.row.path;
        EXPECT_EQ(v.entry(), c.row) << c.row.path;
        EXPECT_EQ(v.path().native(), c.row.path.native());
        std::string buf;
        EXPECT_EQ(v.path_bytes(buf), path_utf8(c.row.path));
        EXPECT_TRUE(v.path_is(c.row.path));
        EXPECT_EQ(v.raw_name(), path_last_name(c.row.path).value_or(""));
        all.push_back(c.row);
    }
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].entry(), cases[i].row) << i;
    EXPECT_EQ(Listing::from_entries("/data", all.to_entries()), all);
}

// path_is compares by components as paths_equal does, without making the path.
TEST(ListingRows, PathIsComparesByComponents) {
    struct Case {
        const char* folder;
        const char* raw;
        const char* other;
        bool same;
    };
    const Case cases[] = {
        {"/data", "a", "/data/a", true},
        {"/data", "a", "/data//a/", true},
        {"/data", "a", "/data/./a", true},
        {"/data/", "a", "/data/a", true},
        {"/data", "a", "/data/b", false},
        {"/data", "a", "/data", false},
        {"/data", "a", "/data/a/b", false},
        {"/data", "a", "/dat/a", false},
        {"/data", "a\\b", "/data/a\\b", true},  // '\' is a name byte in a local path
        {"\\ARCHIVE\\3", "a", "\\ARCHIVE/3\\a", true},
        {"\\ARCHIVE\\3", "a", "/ARCHIVE/3/a", false},  // local never equals virtual
        {"/ARCHIVE/3", "a", "\\ARCHIVE\\3\\a", false},
    };
    for (const Case& c : cases) {
        Listing l(c.folder);
        l.add(c.raw, "shown", "", 0, std::nullopt, false, false, false);
        EXPECT_EQ(l[0].path_is(c.other), c.same) << c.folder << " + " << c.raw << " vs " << c.other;
        EXPECT_EQ(paths_equal(l[0].path(), c.other), c.same) << c.folder << " + " << c.raw << " vs " << c.other;
    }
}

// A listed folder with a name that is not UTF-8: the text is lossy, the path keeps the
// bytes, and selecting, keeping the selection over a reload and taking the selected paths
// all find the row by its real path.
TEST(ListingRows, LocalRowsKeepRawBytesThroughSelection) {
    TempDir dir;
    const std::string raw = std::string("bad\xFF") + "name.TXT";
    test::write_file(dir / raw, "12345");
    test::write_file(dir / "plain.txt", "1");
    auto rows = list_local_folder(dir.path(), false);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    Tab tab = tab_new(dir.path(), false);
    ASSERT_EQ(tab.entries.size(), 3u);
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < tab.entries.size(); ++i)
        if (tab.entries[i].name == lossy_utf8(raw)) at = i;
    ASSERT_TRUE(at);
    const RowView v = tab.entries[*at];
    EXPECT_EQ(v.path().native(), (dir / raw).native());
    EXPECT_EQ(v.raw_name(), raw);
    EXPECT_EQ(v.extension, "txt");
    EXPECT_EQ(v.size, 5u);

    tab_select_entry(tab, dir / raw);
    EXPECT_EQ(tab.cursor, *at);
    tab_reload_listing(tab, false);
    EXPECT_EQ(selection_to_paths(tab), std::vector<std::filesystem::path>(1, dir / raw));
    EXPECT_EQ(tab.entries[tab.cursor].path(), dir / raw);
}

TEST(ListingRows, ReorderEraseAndParentRow) {
    Listing l("/d");
    for (const char* n : {"a", "b", "c", "d"}) l.add(n, n, "", 1, 1, false, false, false);
    const std::uint32_t order[] = {3, 1, 0};
    l.reorder(order);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].name, "d");
    EXPECT_EQ(l[1].name, "b");
    EXPECT_EQ(l[2].path(), "/d/a");
    l.insert_parent("/");
    EXPECT_TRUE(l.front().is_parent);
    EXPECT_EQ(l.front().path(), "/");
    EXPECT_EQ(l.front().name, "..");
    const std::size_t range[] = {3, 1, 2};
    l.reorder_range(1, range);
    EXPECT_EQ(l[1].name, "a");
    EXPECT_EQ(l[2].name, "d");
    EXPECT_EQ(l[3].name, "b");
    l.erase_if([](const RowView& r) { return !r.is_parent && r.name != "d"; });
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l.back().path(), "/d/d");
}

// A listing of many rows keeps its records and texts in pages of their own: built row by
// row, copied, given its parent row, reordered and cut down, every row stays what it was
// given, and a copy is independent of the rows it came from.
TEST(ListingRows, LargeListingKeepsEveryRowThroughGrowthCopiesAndReorders) {
    std::vector<FileEntry> entries;
    Listing l("/big");
    for (int i = 0; i < 20000; ++i) {
        FileEntry e = make("file " + std::to_string(i) + (i % 3 ? ".txt" : ""), "", i % 5 == 0);
        e.path = path_join("/big", e.name);
        e.size = e.is_dir ? 0 : static_cast<std::uint64_t>(i);
        l.push_back(e);
        entries.push_back(std::move(e));
    }
    l.shrink_to_fit();
    ASSERT_EQ(l.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) ASSERT_TRUE(l[i] == entries[i]) << i;
    Listing copy = l;
    std::vector<std::uint32_t> backwards;
    for (std::size_t i = entries.size(); i-- > 0;) backwards.push_back(static_cast<std::uint32_t>(i));
    copy.reorder(backwards);
    copy.insert_parent("/");
    ASSERT_EQ(copy.size(), entries.size() + 1);
    EXPECT_TRUE(copy.front().is_parent);
    for (std::size_t i = 0; i < entries.size(); ++i) ASSERT_TRUE(copy[i + 1] == entries[entries.size() - 1 - i]) << i;
    for (std::size_t i = 0; i < entries.size(); ++i) ASSERT_TRUE(l[i] == entries[i]) << i;
    copy.erase_if([](const RowView& r) { return r.is_dir && !r.is_parent; });
    EXPECT_EQ(copy.size(), entries.size() - entries.size() / 5 + 1);
    Listing moved = std::move(copy);
    EXPECT_TRUE(moved.front().is_parent);
    EXPECT_EQ(moved.back().name, "file 1.txt");
}

// A permutation moves every record to its place and nothing else, whatever the rows'
// count (one block of places or many, the last one part full) and the permutation's shape
// (none, one long cycle, pairs, reversed, shuffled); a list that is not a permutation is
// refused with the rows left as they were.
TEST(ListingRows, PermuteMovesEveryRecordToItsPlace) {
    auto listing_of = [](std::size_t n) {
        Listing l("/p");
        for (std::size_t i = 0; i < n; ++i) {
            const std::string name = "r" + std::to_string(i);
            l.add(name, name, "", i, static_cast<FileTime>(i * 3), i % 3 == 0, i % 5 == 0, false);
        }
        return l;
    };
    std::mt19937 rng(77);
    for (const std::size_t n : {0, 1, 2, 3, 255, 256, 257, 1000, 4099, 100'003}) {
        std::vector<std::vector<std::uint64_t>> shapes(5, std::vector<std::uint64_t>(n));
        for (std::size_t k = 0; k < n; ++k) {
            shapes[0][k] = k;
            shapes[1][k] = (k + 1) % n;
            shapes[2][k] = (k ^ 1) < n ? k ^ 1 : k;
            shapes[3][k] = n - 1 - k;
            shapes[4][k] = k;
        }
        std::shuffle(shapes[4].begin(), shapes[4].end(), rng);
        for (std::size_t s = 0; s < shapes.size(); ++s) {
            Listing l = listing_of(n);
            std::vector<std::uint64_t> order = shapes[s];
            l.permute(order);
            ASSERT_EQ(l.size(), n);
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t from = shapes[s][k];
                const RowView r = l[k];
                ASSERT_EQ(r.size, from) << "rows " << n << " shape " << s << " place " << k;
                ASSERT_EQ(r.name, "r" + std::to_string(from));
                ASSERT_EQ(r.modified, static_cast<FileTime>(from * 3));
                ASSERT_EQ(r.is_dir, from % 3 == 0);
                ASSERT_EQ(r.is_link, from % 5 == 0);
            }
        }
    }
    const Listing before = listing_of(300);
    std::vector<std::uint64_t> twice(300), beyond(300), short_list(299);
    for (std::size_t k = 0; k < 300; ++k) twice[k] = beyond[k] = k;
    twice[299] = 17;
    beyond[5] = 300;
    for (std::vector<std::uint64_t>* bad : {&twice, &beyond, &short_list}) {
        Listing l = before;
        EXPECT_THROW(l.permute(*bad), std::invalid_argument);
        EXPECT_TRUE(l == before);
    }
}

// A set of paths is searched with the bytes of a path, by components as with a path.
TEST(ListingRows, PathSetFindsPathBytes) {
    PathSet set{"/a/b", "\\ARCHIVE\\1\\x"};
    EXPECT_TRUE(set.contains(std::string_view("/a//b/")));
    EXPECT_TRUE(set.contains(std::string_view("\\ARCHIVE/1\\x")));
    EXPECT_FALSE(set.contains(std::string_view("/a/b/c")));
    EXPECT_FALSE(set.contains(std::string_view("/ARCHIVE/1/x")));
    EXPECT_TRUE(set.contains("/a/b"));
}

}  // namespace
}  // namespace tf
