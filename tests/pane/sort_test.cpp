// Natural order and the four columns in both orders, folders first.
#include "pane/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "util/path_utf8.h"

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
    // The sort keys order the two names the same way.
    const int keys = natural_key(c.a).compare(natural_key(c.b));
    EXPECT_EQ(keys < 0 ? -1 : keys > 0 ? 1 : 0, c.expect) << "keys of \"" << c.a << "\" vs \"" << c.b << '"';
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
        NaturalCase{"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", 0},  // Été vs éTÉ
        NaturalCase{"e", "\xC3\xA9", -1},                          // e before é by code point
        NaturalCase{"\xC3\xA9", "f", 1},                           // é (U+E9) after f
        NaturalCase{"\xC4\xB0", "i\xCC\x87", 0},                   // İ lowers to i + U+0307
        NaturalCase{"\xC4\xB0x", "iz", 1},                         // İ -> i, then U+0307 after z
        NaturalCase{"\xE2\x84\xAA", "k", 0},                       // Kelvin sign lowers to k
        // white space everywhere ignored
        NaturalCase{"a b", "ab", 0}, NaturalCase{" a", "a", 0}, NaturalCase{"a\t\n", "a", 0},
        NaturalCase{"a\xC2\xA0"
                    "b",
                    "ab", 0},
        NaturalCase{"a\xE3\x80\x80"
                    "b",
                    "ab", 0},
        NaturalCase{"1 0", "10", -1},  // run 1 ends before run 10
        NaturalCase{"a1 b", "a1b", 0}, NaturalCase{"01 2", "012", -1}, NaturalCase{"0 1", "01", -1},
        // runs of every kind against each other and against characters around the digits
        NaturalCase{"a0", "a1", -1}, NaturalCase{"a0x", "a9", -1}, NaturalCase{"a00009", "a1", -1},
        NaturalCase{"a9", "a:", -1}, NaturalCase{"a/", "a0", -1}, NaturalCase{"a9", "a\xC3\xA9", -1},
        NaturalCase{"a12b", "a12", 1}, NaturalCase{"a012b", "a012", 1}, NaturalCase{"a012", "a0120", -1},
        NaturalCase{"x007y", "x007z", -1}, NaturalCase{"x7y", "x07y", 1},
        // runs longer than a one-byte length
        NaturalCase{"n"
                    "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
                    "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
                    "1111111111111111111111111111111111111111111111111111111111111111111111111111",
                    "n2", 1},
        NaturalCase{"n"
                    "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
                    "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
                    "1111111111111111111111111111111111111111111111111111111111111111111111111111",
                    "n"
                    "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
                    "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
                    "99999999999999999999999999999999999999999999",
                    1},
        // exhausted names
        NaturalCase{"", "a", -1}, NaturalCase{"   ", "", 0}, NaturalCase{"ab", "abc", -1},
        // digit against non-digit: by code point
        NaturalCase{"a1", "aa", -1}, NaturalCase{"a_", "a1", 1}));

TEST(NaturalOrder, WorkedExamples) {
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
        row("b.txt", false, 300, 30, "txt"),
        row("Zdir", true, 0, 5),
        row("a.JPG", false, 100, std::nullopt, "jpg"),
        row("c", false, 200, 10),
        row("adir", true, 0, 50),
        row("d.txt", false, 100, 20, "txt"),
        row("mdir", true, 0, std::nullopt),
        row("e.jpg", false, 50, 40, "jpg"),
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
    EXPECT_EQ(order_of(SortColumn::Name, SortOrder::Asc),
              (V{"adir", "mdir", "Zdir", "a.JPG", "b.txt", "c", "d.txt", "e.jpg"}));
    EXPECT_EQ(order_of(SortColumn::Name, SortOrder::Desc),
              (V{"Zdir", "mdir", "adir", "e.jpg", "d.txt", "c", "b.txt", "a.JPG"}));
}

TEST(EntryCompare, ExtensionBothOrders) {
    // Folders have equal (empty) extensions: by name. "" < "jpg" < "txt"; ties by name.
    EXPECT_EQ(order_of(SortColumn::Extension, SortOrder::Asc),
              (V{"adir", "mdir", "Zdir", "c", "a.JPG", "e.jpg", "b.txt", "d.txt"}));
    EXPECT_EQ(order_of(SortColumn::Extension, SortOrder::Desc),
              (V{"Zdir", "mdir", "adir", "d.txt", "b.txt", "e.jpg", "a.JPG", "c"}));
}

TEST(EntryCompare, SizeBothOrders) {
    // Folders all count 0 without a lookup and keep their input order in both orders;
    // equal sizes (a.JPG and d.txt, 100) keep input order too.
    EXPECT_EQ(order_of(SortColumn::Size, SortOrder::Asc),
              (V{"Zdir", "adir", "mdir", "e.jpg", "a.JPG", "d.txt", "c", "b.txt"}));
    EXPECT_EQ(order_of(SortColumn::Size, SortOrder::Desc),
              (V{"Zdir", "adir", "mdir", "b.txt", "c", "a.JPG", "d.txt", "e.jpg"}));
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
    EXPECT_EQ(order_of(SortColumn::Modified, SortOrder::Asc),
              (V{"mdir", "Zdir", "adir", "a.JPG", "c", "d.txt", "b.txt", "e.jpg"}));
    EXPECT_EQ(order_of(SortColumn::Modified, SortOrder::Desc),
              (V{"adir", "Zdir", "mdir", "e.jpg", "b.txt", "d.txt", "c", "a.JPG"}));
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

// Random names built from the pieces that matter to the order (digit runs with and without
// leading zeros, white space, case, characters that lower-case to several, characters next
// to the digits in code point order) and random rows: the key-based sort must give the
// same order as a stable sort by entry_compare, in every column and order.
std::string random_name(std::mt19937& rng) {
    static const char* pieces[] = {"a",
                                   "B",
                                   "z",
                                   "0",
                                   "00",
                                   "1",
                                   "9",
                                   "10",
                                   "007",
                                   "12345678901234567890123",
                                   " ",
                                   "\t",
                                   "\xC2\xA0",
                                   "/",
                                   ":",
                                   "_",
                                   ".",
                                   "\xC3\xA9",
                                   "\xC3\x89",
                                   "\xC4\xB0",
                                   "i\xCC\x87",
                                   "\xE2\x84\xAA",
                                   "k",
                                   "\xC3\x9F",
                                   "ss",
                                   "\xE6\x97\xA5",
                                   "\xF0\x9F\x98\x80"};
    std::string n;
    const int parts = static_cast<int>(rng() % 6);
    for (int i = 0; i < parts; ++i) n += pieces[rng() % std::size(pieces)];
    return n;
}

TEST(NaturalOrder, KeysAgreeWithCompareOnRandomPairs) {
    std::mt19937 rng(1234);
    for (int i = 0; i < 20000; ++i) {
        const std::string a = random_name(rng), b = random_name(rng);
        const auto r = natural_compare(a, b);
        const int want = r < 0 ? -1 : r > 0 ? 1 : 0;
        const int c = natural_key(a).compare(natural_key(b));
        ASSERT_EQ(c < 0 ? -1 : c > 0 ? 1 : 0, want) << '"' << a << "\" vs \"" << b << '"';
    }
}

TEST(EntryCompare, SortEntriesMatchesStableSortByEntryCompare) {
    std::mt19937 rng(99);
    static const char* exts[] = {"", "jpg", "jp", "txt", "\xC3\xA9t\xC3\xA9", "tar.gz"};
    for (int round = 0; round < 12; ++round) {
        std::vector<FileEntry> rows;
        const int n = 1 + static_cast<int>(rng() % 600);
        for (int i = 0; i < n; ++i) {
            FileEntry e = row(random_name(rng), rng() % 5 == 0, rng() % 4 * 100,
                              rng() % 4 == 0 ? std::nullopt : std::optional<FileTime>(rng() % 5));
            if (!e.is_dir) e.extension = exts[rng() % std::size(exts)];
            e.path = "/x/" + std::to_string(i);
            rows.push_back(std::move(e));
        }
        for (SortColumn c : {SortColumn::Name, SortColumn::Extension, SortColumn::Size, SortColumn::Modified}) {
            for (SortOrder o : {SortOrder::Asc, SortOrder::Desc}) {
                auto want = rows;
                std::stable_sort(want.begin(), want.end(), [&](const FileEntry& a, const FileEntry& b) {
                    return entry_compare(a, b, true, c, o, {});
                });
                auto got = rows;
                sort_entries(got, c, o);
                ASSERT_EQ(got.size(), want.size());
                for (std::size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ(got[i].path, want[i].path)
                        << "column " << static_cast<int>(c) << " order " << static_cast<int>(o) << " row " << i;
                // The compact rows of a listing sort the same way, every field kept.
                Listing listed = Listing::from_entries("/x", rows);
                sort_entries(listed, c, o);
                ASSERT_EQ(listed.size(), want.size());
                for (std::size_t i = 0; i < listed.size(); ++i)
                    ASSERT_TRUE(listed[i] == want[i])
                        << "column " << static_cast<int>(c) << " order " << static_cast<int>(o) << " row " << i;
            }
        }
    }
}

// Thousands of rows whose names share long beginnings (long digit runs, repeated words,
// white space, accents, a name of 200 letters) and many equal names: rows that tie on their
// first bytes are told apart further on, whether thousands or a few tie, equal keys keep
// their input order, and a listing large enough to hold its records in pages of their own
// sorts as the rows do.
TEST(EntryCompare, SortEntriesOfManyNamesSharingLongBeginnings) {
    std::mt19937 rng(4242);
    const std::string long_head(200, 'w');
    const std::string heads[] = {"IMG_2019_summer_holiday_", "IMG_2019_summer_holiday_0",
                                 "report  final ",           "\xC3\xA9t\xC3\xA9 \xC3\x89T\xC3\x89 ",
                                 "000000000000000",          long_head};
    std::vector<FileEntry> rows;
    for (int i = 0; i < 14000; ++i) {
        // Half the names share the first head, more than a run sorted by whole keys holds.
        std::string name = rng() % 2 ? heads[0] : heads[1 + rng() % (std::size(heads) - 1)];
        if (rng() % 3 != 0) name += std::to_string(rng() % 400);
        if (rng() % 2 == 0) name += "12345678901234567890"[rng() % 20];
        if (rng() % 4 == 0) name += " copy";
        FileEntry e = row(name, rng() % 7 == 0, rng() % 3, std::optional<FileTime>(rng() % 3));
        if (!e.is_dir) e.extension = rng() % 2 ? "jpg" : "jpeg";
        e.path = "/x/" + std::to_string(i);
        rows.push_back(std::move(e));
    }
    std::vector<std::size_t> order(rows.size());
    for (SortColumn c : {SortColumn::Name, SortColumn::Extension, SortColumn::Size}) {
        for (SortOrder o : {SortOrder::Asc, SortOrder::Desc}) {
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return entry_compare(rows[a], rows[b], true, c, o, {});
            });
            std::vector<FileEntry> got = rows;
            sort_entries(got, c, o);
            Listing listed = Listing::from_entries("/x", rows);
            sort_entries(listed, c, o);
            ASSERT_EQ(listed.size(), rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const FileEntry& want = rows[order[i]];
                ASSERT_EQ(got[i].path, want.path) << "column " << static_cast<int>(c) << " row " << i;
                ASSERT_TRUE(listed[i] == want) << "column " << static_cast<int>(c) << " row " << i;
            }
        }
    }
}

// Runs of thousands of rows, each sorted by chunks of its keys taken ahead, then deeper:
// every family of names shares a head and differs where the chunks meet (digit runs with
// and without leading zeros crossing a chunk's end, case, characters beyond ASCII,
// characters that lower-case to several, empty and blank names, equal names). Both orders
// must match a stable sort by entry_compare, and so must a folder of 270,000 numbered
// photos: more rows than any run that takes chunks ahead, of which 180,000 share their
// first chunks, more than a run that takes three chunks a visit.
std::vector<std::string> names_meeting_at_chunk_ends(std::mt19937& rng, std::size_t n) {
    static const char* heads[] = {"",
                                  " ",
                                  "IMG_",
                                  "img_",
                                  "IMG_0",
                                  "Photo-00",
                                  "ab12",
                                  "\xC3\xA9t\xC3\xA9_",
                                  "\xC3\x89T\xC3\x89_",
                                  "stra\xC3\x9F",
                                  "strass",
                                  "\xC4\xB0k",
                                  "ik",
                                  "abcde",
                                  "abcdefghij",
                                  "abcdefghijklmno"};
    static const char* tails[] = {"",     "0",    "7",     "00",       "09",           "1",     "10",
                                  "123",  "0123", "99999", "100000",   " (1)",         " (12)", ".jpg",
                                  ".JPG", "a",    "A",     "\xC3\xA9", "\xE2\x84\xAA", " "};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) {
        std::string name = heads[rng() % std::size(heads)];
        const int parts = static_cast<int>(rng() % 4);
        for (int j = 0; j < parts; ++j) name += tails[rng() % std::size(tails)];
        if (rng() % 3 == 0) name += std::to_string(rng() % 100000);
        names.push_back(std::move(name));
    }
    return names;
}

void expect_sorted_as_stable_sort(const std::vector<FileEntry>& rows, SortOrder o) {
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entry_compare(rows[a], rows[b], true, SortColumn::Name, o, {});
    });
    std::vector<FileEntry> got = rows;
    sort_entries(got, SortColumn::Name, o);
    Listing listed = Listing::from_entries("/x", rows);
    sort_entries(listed, SortColumn::Name, o);
    ASSERT_EQ(listed.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FileEntry& want = rows[order[i]];
        ASSERT_EQ(got[i].path, want.path) << "order " << static_cast<int>(o) << " row " << i << " " << want.name;
        ASSERT_TRUE(listed[i] == want) << "order " << static_cast<int>(o) << " row " << i << " " << want.name;
    }
}

TEST(EntryCompare, SortEntriesOfLongRunsAcrossChunkEnds) {
    std::mt19937 rng(777);
    std::vector<FileEntry> rows;
    for (std::string& name : names_meeting_at_chunk_ends(rng, 30000)) {
        FileEntry e = row(std::move(name), rng() % 9 == 0, 0, std::nullopt);
        e.path = "/x/" + std::to_string(rows.size());
        rows.push_back(std::move(e));
    }
    for (SortOrder o : {SortOrder::Asc, SortOrder::Desc}) expect_sorted_as_stable_sort(rows, o);

    std::vector<FileEntry> photos;
    for (std::size_t i = 0; i < 270000; ++i) {
        // Numbers of five to seven digits, some names twice.
        FileEntry e =
            row((i % 3 ? "IMG_" : "DSC_") + std::to_string(rng() % 3000000 + 10000) + (rng() % 4 ? ".jpg" : ".JPG"),
                false, 0, std::nullopt);
        e.path = "/x/" + std::to_string(i);
        photos.push_back(std::move(e));
    }
    for (SortOrder o : {SortOrder::Asc, SortOrder::Desc}) expect_sorted_as_stable_sort(photos, o);
}

TEST(EntryCompare, SortEntriesIsStable) {
    std::vector<FileEntry> rows;
    for (int i = 0; i < 50; ++i) rows.push_back(row("same", false, 7, 1));
    for (int i = 0; i < 50; ++i) rows[i].path = "/x/" + std::to_string(i);
    sort_entries(rows, SortColumn::Name, SortOrder::Desc);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(path_utf8(rows[i].path), "/x/" + std::to_string(i));
}

}  // namespace
}  // namespace tf
