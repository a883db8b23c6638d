// The compare scan and the sync copy over trees whose names are beyond ASCII (accented
// Latin, CJK): rows by relative path as text, copies written under the same names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compare/compare_scan.h"
#include "compare/compare_state.h"
#include "compare/sync_copy.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "util/path_compare.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Each name goes through path_from_utf8, because a path built straight from a narrow string is
// read in the platform's own encoding, which on Windows need not be UTF-8. With no names the root
// comes back unchanged.
fs::path under(const fs::path& root, std::initializer_list<const char*> names) {
    fs::path p = root;
    for (const char* n : names) p /= path_from_utf8(n);
    return p;
}

TEST(CompareNames, AccentedAndCjkTreesCompareAndSyncByName) {
    test::TempDir t;
    const fs::path l = t.path() / "l", r = t.path() / "r";
    test::write_file(under(l, {"Été", "résumé.txt"}), "même");
    test::write_file(under(r, {"Été", "résumé.txt"}), "même");
    // The left file's time is read back and set on the right one, so with equal contents the pair
    // has no difference in size or time and gives Same.
    const auto same_time = fs::last_write_time(under(l, {"Été", "résumé.txt"}));
    fs::last_write_time(under(r, {"Été", "résumé.txt"}), same_time);
    test::write_file(under(l, {"日本", "報告.txt"}), "左");
    test::write_file(under(r, {"ü.bin"}), "rechts");
    test::write_file(under(l, {"ü.bin"}), "links, länger");

    auto [tx, rx] = make_channel<CompareMessage>();
    // The scan runs on this thread, so its messages are already queued when the loop below drains
    // them without waiting.
    compare_scan_thread(tx, l, r, zembops::make_cancel_flag());
    std::vector<CompareScanRow> scanned;
    CompareMessage m;
    while (rx.try_recv(m) == RecvStatus::Value)
        if (auto* d = std::get_if<compare_msg::Done>(&m)) scanned = std::move(d->rows);
    std::vector<std::pair<std::string, CompareStatus>> got;
    for (const CompareScanRow& row : scanned) got.emplace_back(row.rel_path, row.status);
    // The order follows the UTF-8 bytes of the names: É is C3 89, ü is C3 BC and 日 starts with E6.
    // ü.bin is Different by size, 6 bytes against 14, since ä takes two.
    const std::vector<std::pair<std::string, CompareStatus>> expected = {
        {"Été/résumé.txt", CompareStatus::Same},
        {"ü.bin", CompareStatus::Different},
        {"日本/報告.txt", CompareStatus::LeftOnly},
    };
    EXPECT_EQ(got, expected);

    std::vector<CompareRow> rows = compare_rows_from_scan(std::move(scanned));
    for (const CompareRow& row : rows) {
        EXPECT_TRUE(paths_equal(compare_join(l, row.rel_path), l / path_from_utf8(row.rel_path))) << row.rel_path;
        if (row.left) EXPECT_TRUE(fs::is_regular_file(compare_join(l, row.rel_path))) << row.rel_path;
        if (row.right) EXPECT_TRUE(fs::is_regular_file(compare_join(r, row.rel_path))) << row.rel_path;
    }
    // A Different row starts at Nothing and would be left out of the copy list. With ToLeft it
    // joins 報告.txt, which goes right by default, and makes two items.
    for (CompareRow& row : rows)
        if (row.status == CompareStatus::Different) row.action = SyncAction::ToLeft;
    const std::vector<SyncCopyItem> items = collect_sync_copy_items(rows, l, r);
    ASSERT_EQ(items.size(), 2u);
    for (const SyncCopyItem& item : items) {
        const auto done = sync_copy_file(item.source, item.destination);
        EXPECT_TRUE(done) << path_display(item.destination) << ": " << (done ? "" : done.error().text);
    }
    EXPECT_EQ(test::read_file(under(r, {"日本", "報告.txt"})), "左");
    EXPECT_EQ(test::read_file(under(l, {"ü.bin"})), "rechts");
    // Nothing but the copies is left beside them.
    std::vector<std::string> right_names;
    for (const auto& e : fs::recursive_directory_iterator(r)) right_names.push_back(path_utf8(e.path().filename()));
    // Directory iteration has no fixed order, so the names are sorted by bytes before comparing:
    // r, then É, ü, 報 (E5) and 日 (E6). The iterator also yields the two folders, hence five names.
    std::sort(right_names.begin(), right_names.end());
    EXPECT_EQ(right_names, (std::vector<std::string>{"résumé.txt", "Été", "ü.bin", "報告.txt", "日本"}));
}

}  // namespace
}  // namespace tf
