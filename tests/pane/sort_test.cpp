// Natural order and the four columns in both orders, folders first.
#include "pane/sort.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tf {
namespace {

std::vector<std::string> sorted_names(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return natural_compare(a, b) < 0; });
    return names;
}

struct NaturalCase {
    const char* a;
    const char* b;
    int expect;  // -1 a first, 0 equal, 1 b first
};

class NaturalOrder : public ::testing::TestWithParam<NaturalCase> {};

TEST_P(NaturalOrder, Compares) {
    const auto& c = GetParam();
    const auto r = natural_compare(c.a, c.b);
    const int got = r < 0 ? -1 : r > 0 ? 1 : 0;
    EXPECT_EQ(got, c.expect) << '"' << c.a << "\" vs \"" << c.b << '"';
    const auto back = natural_compare(c.b, c.a);
    EXPECT_EQ(back < 0 ? -1 : back > 0 ? 1 : 0, -c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NaturalOrder,
    ::testing::Values(
        // numbers
        NaturalCase{"file2", "file10", -1}, NaturalCase{"file10", "file9", 1}, NaturalCase{"9", "10", -1},
        NaturalCase{"file1", "file1", 0}, NaturalCase{"x100y2", "x100y10", -1},
        NaturalCase{"18446744073709551616", "18446744073709551617", -1},  // longer than 64 bits
        NaturalCase{"123456789012345678901234", "99", 1},
        // leading zeros: digit by digit
        NaturalCase{"a01", "a1", -1}, NaturalCase{"a001", "a01", -1}, NaturalCase{"a01", "a01", 0},
        NaturalCase{"a010", "a09", -1}, NaturalCase{"a0", "a00", -1}, NaturalCase{"a09", "a1", -1},
        NaturalCase{"a1", "a02", 1},
        // mixed case
        NaturalCase{"File3", "file10", -1}, NaturalCase{"ABC", "abc", 0}, NaturalCase{"Zeta", "alpha", 1},
        NaturalCase{"b", "A", 1},
        // accents and full lower-casing
        NaturalCase{"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", 0},    // Été vs éTÉ
        NaturalCase{"e", "\xC3\xA9", -1},                           // e before é by code point
        NaturalCase{"\xC3\xA9", "f", 1},                            // é (U+E9) after f
        NaturalCase{"\xC4\xB0", "i\xCC\x87", 0},                     // İ lowers to i + U+0307
        NaturalCase{"\xC4\xB0x", "iz", 1},                           // İ -> i, then U+0307 after z
        NaturalCase{"\xE2\x84\xAA", "k", 0},                         // Kelvin sign lowers to k
        // white space everywhere ignored
        NaturalCase{"a b", "ab", 0}, NaturalCase{" a", "a", 0}, NaturalCase{"a\t\n", "a", 0},
        NaturalCase{"a\xC2\xA0" "b", "ab", 0}, NaturalCase{"a\xE3\x80\x80" "b", "ab", 0},
        NaturalCase{"1 0", "10", -1},  // run 1 ends before run 10
        // exhausted names
        NaturalCase{"", "a", -1}, NaturalCase{"   ", "", 0}, NaturalCase{"ab", "abc", -1},
        // digit against non-digit: by code point
        NaturalCase{"a1", "aa", -1}, NaturalCase{"a_", "a1", 1}));

TEST(NaturalOrder, SpecExamples) {
    EXPECT_EQ(sorted_names({"file1", "file10", "file2", "File3"}),
              (std::vector<std::string>{"file1", "file2", "File3", "file10"}));
    EXPECT_EQ(sorted_names({"a01", "a1", "a001"}), (std::vector<std::string>{"a001", "a01", "a1"}));
}

FileEntry row(std::string name, bool dir, std::uint64_t size, std::optional<FileTime> t, std::string ext = {}) {
    FileEntry e;
    e.path = "/x/" + name;
    e.name = std::move(name);
    e.is_dir = dir;
    e.size = size;
    e.modified = t;
    e.extension = std::move(ext);
    return e;
}

std::vector<FileEntry> sample() {
    return {
        row("b.txt", false, 300, 30, "txt"), row("Zdir", true, 0, 5),     row("a.JPG", false, 100, std::nullopt, "jpg"),
        row("c", false, 200, 10),             row("adir", true, 0, 50),   row("d.txt", false, 100, 20, "txt"),
        row("mdir", true, 0, std::nullopt),   row("e.jpg", false, 50, 40, "jpg"),
    };
}

std::vector<std::string> order_of(SortColumn c, SortOrder o, const FolderSizeLookup& sizes = {}) {
    auto rows = sample();
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const FileEntry& a, const FileEntry& b) { return entry_compare(a, b, true, c, o, sizes); });
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(r.name);
    return out;
}

using V = std::vector<std::string>;

TEST(EntryCompare, NameBothOrders) {
    EXPECT_EQ(order_of(SortColumn::Name, SortOrder::Asc), (V{"adir", "mdir", "Zdir", "a.JPG", "b.txt", "c", "d.txt", "e.jpg"}));
    EXPECT_EQ(order_of(SortColumn::Name, SortOrder::Desc), (V{"Zdir", "mdir", "adir", "e.jpg", "d.txt", "c", "b.txt", "a.JPG"}));
}

TEST(EntryCompare, ExtensionBothOrders) {
    // Folders have equal (empty) extensions: by name. "" < "jpg" < "txt"; ties by name.
    EXPECT_EQ(order_of(SortColumn::Extension, SortOrder::Asc), (V{"adir", "mdir", "Zdir", "c", "a.JPG", "e.jpg", "b.txt", "d.txt"}));
    EXPECT_EQ(order_of(SortColumn::Extension, SortOrder::Desc), (V{"Zdir", "mdir", "adir", "d.txt", "b.txt", "e.jpg", "a.JPG", "c"}));
}

TEST(EntryCompare, SizeBothOrders) {
    // Folders all count 0 without a lookup and keep their input order in both orders;
    // equal sizes (a.JPG and d.txt, 100) keep input order too.
    EXPECT_EQ(order_of(SortColumn::Size, SortOrder::Asc), (V{"Zdir", "adir", "mdir", "e.jpg", "a.JPG", "d.txt", "c", "b.txt"}));
    EXPECT_EQ(order_of(SortColumn::Size, SortOrder::Desc), (V{"Zdir", "adir", "mdir", "b.txt", "c", "a.JPG", "d.txt", "e.jpg"}));
}

TEST(EntryCompare, SizeWithFolderSizeLookup) {
    FolderSizeLookup sizes = [](const std::filesystem::path& p) -> std::optional<std::uint64_t> {
        if (p == "/x/adir") return 900;
        if (p == "/x/Zdir") return 10;
        return std::nullopt;
    };
    EXPECT_EQ(order_of(SortColumn::Size, SortOrder::Asc, sizes)[0], "mdir");
    const V desc = order_of(SortColumn::Size, SortOrder::Desc, sizes);
    EXPECT_EQ(V(desc.begin(), desc.begin() + 3), (V{"adir", "Zdir", "mdir"}));
}

TEST(EntryCompare, ModifiedBothOrders) {
    // No time is lower than any time: first in Asc, last in Desc.
    EXPECT_EQ(order_of(SortColumn::Modified, SortOrder::Asc), (V{"mdir", "Zdir", "adir", "a.JPG", "c", "d.txt", "b.txt", "e.jpg"}));
    EXPECT_EQ(order_of(SortColumn::Modified, SortOrder::Desc), (V{"adir", "Zdir", "mdir", "e.jpg", "b.txt", "d.txt", "c", "a.JPG"}));
}

TEST(EntryCompare, ExtensionTieFallsBackToName) {
    auto a = row("photo.JPG", false, 1, 1, "jpg");
    auto b = row("image.jpg", false, 1, 1, "jpg");
    EXPECT_TRUE(entry_compare(b, a, true, SortColumn::Extension, SortOrder::Asc, {}));
    EXPECT_FALSE(entry_compare(a, b, true, SortColumn::Extension, SortOrder::Asc, {}));
}

TEST(EntryCompare, ExtensionComparesBytesPrefixFirst) {
    auto a = row("x.jp", false, 1, 1, "jp");
    auto b = row("a.jpg", false, 1, 1, "jpg");
    EXPECT_TRUE(entry_compare(a, b, true, SortColumn::Extension, SortOrder::Asc, {}));
}

TEST(EntryCompare, FoldersFirstOffMixesThem) {
    auto f = row("b", true, 0, 1);
    auto a = row("a", false, 5, 1);
    EXPECT_TRUE(entry_compare(a, f, false, SortColumn::Name, SortOrder::Asc, {}));
    EXPECT_TRUE(entry_compare(f, a, true, SortColumn::Name, SortOrder::Asc, {}));
}

TEST(EntryCompare, SortEntriesIsStable) {
    std::vector<FileEntry> rows;
    for (int i = 0; i < 50; ++i) rows.push_back(row("same", false, 7, 1));
    for (int i = 0; i < 50; ++i) rows[i].path = "/x/" + std::to_string(i);
    sort_entries(rows, SortColumn::Name, SortOrder::Desc);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(rows[i].path.native(), "/x/" + std::to_string(i));
}

}  // namespace
}  // namespace tf
