// The typed-text filter and its cache.
#include "pane/filter.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

// The parent row takes index 0, so the first name given is row 1 in the index lists the tests
// expect.
Tab tab_with(std::initializer_list<const char*> names) {
    Tab t;
    t.path = "/x";
    t.entries.push_back(parent_row("/"));
    for (const char* n : names) {
        FileEntry e;
        e.name = n;
        e.path = path_join(t.path, n);
        t.entries.push_back(e);
    }
    return t;
}

using I = std::vector<std::size_t>;

TEST(Filter, EmptyShowsAll) {
    Tab t = tab_with({"a", "b"});
    EXPECT_EQ(tab_visible_indices(t), (I{0, 1, 2}));
}

// Row 0 stays although ".." does not contain the filter, while "tx" (row 4) is too short to match.
TEST(Filter, CaseInsensitiveSubstringKeepsParentRow) {
    Tab t = tab_with({"report.txt", "TXT-notes", "photo.jpg", "tx"});
    t.filter = "TXT";
    EXPECT_EQ(tab_visible_indices(t), (I{0, 1, 2}));
    t.filter.clear();
    EXPECT_EQ(tab_visible_indices(t).size(), 5u);
}

// With its trailing space, "file " finds only row 3; trimmed, it would match all three names.
TEST(Filter, SpacesCountAndNoTrimming) {
    Tab t = tab_with({"my file", "myfile", "file "});
    t.filter = " file";
    EXPECT_EQ(tab_visible_indices(t), (I{0, 1}));
    t.filter = "file ";
    EXPECT_EQ(tab_visible_indices(t), (I{0, 3}));
}

// Accents are not folded, so "ete" (row 2) never matches the accented filter. One letter may lower
// to two code points, which is why the third filter spells out the combining dot.
TEST(Filter, FullUnicodeLowerCasing) {
    Tab t = tab_with({"\xC3\x89T\xC3\x89 2019", "ete", "\xC4\xB0stanbul", "KELVIN \xE2\x84\xAA"});
    t.filter = "\xC3\xA9t\xC3\xA9";  // été
    EXPECT_EQ(tab_visible_indices(t), (I{0, 1}));
    t.filter = "i\xCC\x87st";  // i + combining dot: what İ lowers to
    EXPECT_EQ(tab_visible_indices(t), (I{0, 3}));
    t.filter = "in k";  // the Kelvin sign lowers to k
    EXPECT_EQ(tab_visible_indices(t), (I{0, 4}));
    t.filter = "\xC3\x89T\xC3\x89";  // upper-case filter is lowered too
    EXPECT_EQ(tab_visible_indices(t), (I{0, 1}));
}

TEST(VisibleCache, RecomputesOnFilterOrGeneration) {
    Tab t = tab_with({"alpha", "beta"});
    VisibleIndexCache cache;
    t.filter = "al";
    EXPECT_EQ(cache.get(t), (I{0, 1}));
    std::vector<FileEntry> rows = t.entries.to_entries();
    // Row 2 was "beta". The new name contains "al", so a fresh computation would add it; the
    // cached answer shows that replacing the rows alone does not invalidate the cache, and whoever
    // changes them must raise listing_generation.
    rows[2].name = "alps";
    t.entries = Listing::from_entries(t.path, rows);
    EXPECT_EQ(cache.get(t), (I{0, 1}));  // same key: cached
    ++t.listing_generation;
    EXPECT_EQ(cache.get(t), (I{0, 1, 2}));
    // The generation stays the same here, so the changed filter alone forces the recompute;
    // neither "alpha" nor "alps" has a "b", which leaves the parent row.
    t.filter = "b";
    EXPECT_EQ(cache.get(t), (I{0}));
}

}  // namespace
}  // namespace tf
