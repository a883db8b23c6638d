// Names that differ only in letter case, where one side finds names without regard to
// case: the left and right files are one row (a copy replaces one with the other, and the
// confirmation counts it), and rows whose names are one name there never copy onto it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compare/compare_scan.h"
#include "compare/compare_state.h"
#include "compare/sync_copy.h"
#include "platform/name_case.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "util/path_compare.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Runs the scan on the calling thread, so the channel is read only after compare_scan_thread has
// returned and try_recv has nothing to wait for. Messages other than Done are skipped. An empty
// result means either a Done without rows or no Done at all.
std::vector<CompareScanRow> scan(const fs::path& l, const fs::path& r, CompareNameRule rule) {
    auto [tx, rx] = make_channel<CompareMessage>();
    compare_scan_thread(tx, l, r, zembops::make_cancel_flag(), rule);
    CompareMessage m;
    while (rx.try_recv(m) == RecvStatus::Value)
        if (auto* d = std::get_if<compare_msg::Done>(&m)) return std::move(d->rows);
    return {};
}

// The part of a CompareRow the table checks. Both the table and the push_back below fill it by
// position, and the two blocked flags are neighbours of the same type, so swapping them would
// still compile.
struct Seen {
    std::string rel, right_rel;
    CompareStatus status;
    SyncAction action;
    bool blocked_to_right, blocked_to_left;
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Seen. The flags print as two digits, right first: "blocked 10" is a row that may not copy to the
// right but may copy to the left.
void PrintTo(const Seen& s, std::ostream* os) {
    *os << s.rel << "|" << s.right_rel << " status " << int(s.status) << " action " << int(s.action) << " blocked "
        << s.blocked_to_right << s.blocked_to_left;
}

TEST(CompareCase, NamesDifferingInCaseAreOneRowWhereASideIgnoresCase) {
    using S = CompareStatus;
    using A = SyncAction;
    struct Case {
        const char* what;
        // The texts written get a different prefix on each side, so a pair differs in length as
        // well: "left a.txt" is 10 bytes, "right side a.txt" is 16. That is why paired rows are
        // expected as Different.
        std::vector<const char*> left, right;  // files, each holding its own name
        // Left side first, then right; true means that side ignores case.
        CompareNameRule rule;
        // Compared as a vector, so the order counts too. right_rel is filled only when the right
        // file is spelled differently; an exact pair leaves it empty, just as a row without a
        // right file does.
        std::vector<Seen> rows;
        // Two names of one folder differ in case only: they exist where the folder keeps
        // them apart (the Linux build's folders); a folder without case holds one file.
        bool variants_in_one_folder = false;
    } cases[] = {
        {"both sides by bytes: two rows, as before",
         {"Readme.TXT"},
         {"readme.txt"},
         {false, false},
         {{"Readme.TXT", "", S::LeftOnly, A::ToRight, false, false},
          {"readme.txt", "", S::RightOnly, A::ToLeft, false, false}}},
        {"right without case: one Different row, no copy by default",
         {"Readme.TXT"},
         {"readme.txt"},
         {false, true},
         {{"Readme.TXT", "readme.txt", S::Different, A::Nothing, false, false}}},
        {"left without case: the same pairing",
         {"Dir/x.bin"},
         {"dir/X.bin"},
         {true, false},
         {{"Dir/x.bin", "dir/X.bin", S::Different, A::Nothing, false, false}}},
        {"two left names that are one on the right: neither copies there",
         {"A.txt", "a.txt"},
         {},
         {false, true},
         {{"A.txt", "", S::LeftOnly, A::Nothing, true, false}, {"a.txt", "", S::LeftOnly, A::Nothing, true, false}},
         true},
        {"an exact pair beside a case variant: no copy onto the right",
         {"A.txt", "a.txt"},
         {"a.txt"},
         {false, true},
         {{"A.txt", "", S::LeftOnly, A::Nothing, true, false}, {"a.txt", "", S::Different, A::Nothing, true, false}},
         true},
        {"unrelated names stay apart",
         {"one.txt"},
         {"two.txt"},
         {true, true},
         {{"one.txt", "", S::LeftOnly, A::ToRight, false, false},
          {"two.txt", "", S::RightOnly, A::ToLeft, false, false}}},
    };
    for (const Case& c : cases) {
        test::TempDir t;
        const fs::path l = t.path() / "l", r = t.path() / "r";
        // Made explicitly because a case may list no files for a side, and that root would then
        // not exist for the scan.
        fs::create_directories(l);
        fs::create_directories(r);
        // Asking about the left folder is enough, as the cases with this flag put their variants
        // on the left.
        if (c.variants_in_one_folder && platform::folder_names_ignore_case(l)) continue;
        for (const char* n : c.left) test::write_file(l / path_from_utf8(n), std::string("left ") + n);
        for (const char* n : c.right) test::write_file(r / path_from_utf8(n), std::string("right side ") + n);
        const std::vector<CompareRow> rows = compare_rows_from_scan(scan(l, r, c.rule));
        std::vector<Seen> got;
        for (const CompareRow& row : rows)
            got.push_back(
                {row.rel_path, row.right_rel_path, row.status, row.action, row.blocked_to_right, row.blocked_to_left});
        EXPECT_EQ(got, c.rows) << c.what;
        // Blocked copies are never collected, whatever action a row holds.
        std::vector<CompareRow> all_to_right = rows;
        for (CompareRow& row : all_to_right) row.action = SyncAction::ToRight;
        std::size_t allowed = 0;
        // Forcing ToRight leaves rows with no left file nothing to copy. For one.txt and two.txt
        // that gives 1; with A.txt and a.txt both blocked it gives 0.
        for (const CompareRow& row : all_to_right) allowed += row.left && !row.blocked_to_right ? 1 : 0;
        EXPECT_EQ(collect_sync_copy_items(all_to_right, l, r).size(), allowed) << c.what;
        EXPECT_EQ(count_sync_actions(all_to_right).copies, allowed) << c.what;
    }
}

TEST(CompareCase, APairedRowCopiesOntoTheOtherFileAndCountsAsAReplacement) {
    test::TempDir t;
    const fs::path l = t.path() / "l", r = t.path() / "r";
    test::write_file(l / "Readme.TXT", "new text");
    test::write_file(r / "readme.txt", "old");
    // The rule is handed in rather than read from the folders, so the two names pair even where
    // the file system keeps them apart.
    std::vector<CompareRow> rows = compare_rows_from_scan(scan(l, r, {false, true}));
    ASSERT_EQ(rows.size(), 1u);
    // A Different row starts with Nothing, so without this the row would not be a copy to count or
    // collect.
    rows[0].action = SyncAction::ToRight;
    const SyncActionCounts counts = count_sync_actions(rows);
    EXPECT_EQ(counts.copies, 1u);
    // A replacement is counted among the copies as well, not instead of them.
    EXPECT_EQ(counts.replacements, 1u);
    const std::vector<SyncCopyItem> items = collect_sync_copy_items(rows, l, r);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].source, l / "Readme.TXT");
    // The destination keeps the right side's own spelling. Built from the left name, it would
    // create a second file in a folder that tells case apart.
    EXPECT_EQ(items[0].destination, r / "readme.txt");
    ASSERT_TRUE(sync_copy_file(items[0].source, items[0].destination));
    EXPECT_EQ(test::read_file(r / "readme.txt"), "new text");
    EXPECT_EQ(test::read_file(l / "Readme.TXT"), "new text");
    // Listing the folder shows that no Readme.TXT appeared beside the old file and that its name
    // was not changed, which reading the contents alone could miss.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(r)) names.push_back(path_utf8(e.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{"readme.txt"});
}

}  // namespace
}  // namespace tf
