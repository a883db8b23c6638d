// Local listings on the listing worker: a reload that waits for its rows within the budget
// installs them at once; past it the tab shows the folder with its parent row only and
// takes the rows in later, a newer listing supersedes an older one, and the follow-ups
// (select a row, the sort asked for meanwhile) apply when the rows are installed.
#include <gtest/gtest.h>

#include <cerrno>

#include "pane/listing.h"
#include "pane/local_listing.h"
#include "pane/navigation.h"
#include "pane/tab.h"
#include "pane_test_support.h"
#include "support/local_listing_wait.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

using test::ListingBudgetGuard;
using test::names_of;
using test::pump_until_local_installed;
using test::pump_until_no_listing;
using test::TempDir;
using V = std::vector<std::string>;

struct Folders {
    TempDir dir;
    std::filesystem::path a = dir / "a", b = dir / "b";
    Folders() {
        std::filesystem::create_directories(a);
        std::filesystem::create_directories(b);
        for (const char* f : {"a10", "a2", "a1"}) test::write_file(a / f, "x");
        for (const char* f : {"b2", "b1"}) test::write_file(b / f, "x");
    }
};

// Navigates without waiting for the rows: the listing is left under way.
void go_without_waiting(Tab& tab, const std::filesystem::path& to) {
    ListingBudgetGuard budget(std::chrono::milliseconds(0));
    tab_navigate_to(tab, to, false);
    ASSERT_TRUE(tab_local_listing_pending(tab));
}

TEST(ListingWorker, WithinTheBudgetTheRowsAreInAtOnce) {
    Folders f;
    ListingBudgetGuard budget(std::chrono::seconds(60));
    Tab tab = tab_new(f.dir.path(), false);
    tab_navigate_to(tab, f.a, false);
    EXPECT_FALSE(tab_listing_pending(tab));
    EXPECT_EQ(names_of(tab), (V{"..", "a1", "a2", "a10"}));
}

TEST(ListingWorker, PastTheBudgetTheFolderShowsItsParentRowUntilTheRowsAreIn) {
    Folders f;
    Tab tab = tab_new(f.dir.path(), false);
    tab.cursor = 1;
    tab.selection.insert(f.a);
    go_without_waiting(tab, f.a);
    // The new folder at once: its path, the ".." row, no rows of the folder left behind.
    EXPECT_EQ(names_of(tab), (V{".."}));
    EXPECT_EQ(tab.path_text, path_utf8(f.a));
    EXPECT_FALSE(tab.listing_error.has_value());
    EXPECT_EQ(tab.cursor, 0u);
    ASSERT_TRUE(pump_until_local_installed(tab));
    EXPECT_EQ(names_of(tab), (V{"..", "a1", "a2", "a10"}));
    EXPECT_TRUE(tab.selection.empty());
    EXPECT_EQ(tab.cursor, 0u);
}

TEST(ListingWorker, ARefreshPastTheBudgetKeepsTheRowsShownUntilTheNewOnesAreIn) {
    Folders f;
    Tab tab = tab_new(f.a, false);
    tab.cursor = 2;  // a2
    tab.selection.insert(f.a / "a10");
    ListingBudgetGuard budget(std::chrono::milliseconds(0));
    test::write_file(f.a / "a3", "x");
    std::filesystem::remove(f.a / "a10");
    tab_reload_listing(tab, false);
    ASSERT_TRUE(tab_local_listing_pending(tab));
    EXPECT_EQ(names_of(tab), (V{"..", "a1", "a2", "a10"}));
    ASSERT_TRUE(pump_until_local_installed(tab));
    EXPECT_EQ(names_of(tab), (V{"..", "a1", "a2", "a3"}));
    EXPECT_EQ(tab.cursor, 2u);           // still on a2
    EXPECT_TRUE(tab.selection.empty());  // a10 vanished
}

TEST(ListingWorker, ANavigationSupersedesTheListingUnderWay) {
    Folders f;
    Tab tab = tab_new(f.dir.path(), false);
    go_without_waiting(tab, f.a);
    go_without_waiting(tab, f.b);
    EXPECT_EQ(tab.path_text, path_utf8(f.b));
    // Whatever the order the two workers finish in, only b's rows are ever installed.
    bool saw_a = false;
    ASSERT_TRUE(pump_until_no_listing(tab, [&] {
        tab_take_local_listing(tab);
        for (const auto& e : tab.entries) saw_a = saw_a || e.name.starts_with("a");
    }));
    EXPECT_FALSE(saw_a);
    EXPECT_EQ(names_of(tab), (V{"..", "b1", "b2"}));
    EXPECT_EQ(tab.back.back(), f.a);
}

TEST(ListingWorker, AResultForAnotherFolderIsDropped) {
    Folders f;
    Tab tab = tab_new(f.b, false);
    // A listing of a under way while the tab shows b (as after a change of path that did
    // not relist): its rows never stand under b.
    auto [tx, rx] = make_channel<SortedListing>();
    tab.local_listing = LocalListingPending{std::move(rx), f.a, std::nullopt};
    auto rows = list_local_folder(f.a, false);
    ASSERT_TRUE(rows.has_value());
    tx.send(SortedListing{std::move(rows), SortColumn::Name, SortOrder::Asc});
    EXPECT_FALSE(tab_take_local_listing(tab));
    EXPECT_FALSE(tab_listing_pending(tab));
    EXPECT_EQ(names_of(tab), (V{"..", "b1", "b2"}));
}

TEST(ListingWorker, AWorkerThatEndsWithoutAResultLeavesAnErrorAndTheParentRow) {
    Folders f;
    Tab tab = tab_new(f.a, false);
    {
        auto [tx, rx] = make_channel<SortedListing>();
        tab.local_listing = LocalListingPending{std::move(rx), f.a, std::nullopt};
    }  // the sender is gone: the channel is closed
    EXPECT_TRUE(tab_take_local_listing(tab));
    EXPECT_EQ(names_of(tab), (V{".."}));
    ASSERT_TRUE(tab.listing_error.has_value());
    EXPECT_FALSE(tab.listing_error->empty());
}

TEST(ListingWorker, FollowUpsApplyWhenTheRowsAreInstalled) {
    Folders f;
    Tab tab = tab_new(f.dir.path(), false);
    go_without_waiting(tab, f.a);
    // Asked for while the rows are still to come: the row to select and a new order.
    tab_select_after_listing(tab, f.a / "a2");
    tab.sort_order = SortOrder::Desc;
    ASSERT_TRUE(pump_until_local_installed(tab));
    EXPECT_EQ(names_of(tab), (V{"..", "a10", "a2", "a1"}));
    EXPECT_EQ(tab.cursor, 2u);
    EXPECT_EQ(tab.selection.size(), 1u);
    EXPECT_TRUE(tab.selection.contains(f.a / "a2"));
}

TEST(ListingWorker, AnErrorArrivesLikeASynchronousOne) {
    Folders f;
    Tab tab = tab_new(f.dir.path(), false);
    go_without_waiting(tab, f.dir / "missing");
    ASSERT_TRUE(pump_until_local_installed(tab));
    EXPECT_EQ(names_of(tab), (V{".."}));
    ASSERT_TRUE(tab.listing_error.has_value());
    // The text of the system's "not found", as a listing on this thread gives it.
    const auto here = list_local_folder(f.dir / "missing", false);
    ASSERT_FALSE(here.has_value());
    EXPECT_EQ(here.error().os_code, ENOENT);
    EXPECT_EQ(*tab.listing_error, here.error().text);
}

}  // namespace
}  // namespace tf
