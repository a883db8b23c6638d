// Tab creation, duplication and closing (remote tabs and the captions in
// remote_tabs_test.cpp).
#include "pane/tab.h"

#include <gtest/gtest.h>

#include "pane/listing.h"
#include "pane_test_support.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

using test::TempDir;

// Makes one real subfolder of dir per name and opens a tab on it, so each tab's title is its
// folder name. A name already created in the same dir is harmless: create_directory then just
// returns false, which lets one test build several panes from the same names. The active index is
// taken as given, so the caller must keep it below the number of names.
Pane pane_of(const TempDir& dir, std::initializer_list<const char*> names, std::size_t active) {
    Pane p;
    for (const char* n : names) {
        std::filesystem::create_directory(dir / n);
        p.tabs.push_back(tab_new(dir / n, false));
    }
    p.active = active;
    return p;
}

std::string title_at(const Pane& p, std::size_t i) { return tab_title(p.tabs[i]); }

// Collects status messages in call order. The sink captures this, so the object must stay in place
// and outlive every sink taken from it.
struct Statuses {
    std::vector<std::string> texts;
    StatusSink sink() {
        return [this](std::string s) { texts.push_back(std::move(s)); };
    }
};

TEST(TabNew, FreshValues) {
    TempDir dir;
    Tab t = tab_new(dir.path(), false);
    EXPECT_EQ(t.path, dir.path());
    EXPECT_TRUE(t.filter.empty());
    EXPECT_TRUE(t.back.empty());
    EXPECT_TRUE(t.forward.empty());
    EXPECT_TRUE(t.selection.empty());
    EXPECT_FALSE(t.remote);
    EXPECT_FALSE(t.archive);
    EXPECT_TRUE(t.is_local());
    EXPECT_EQ(t.cursor, 0u);
    EXPECT_EQ(t.sort_column, SortColumn::Name);
    EXPECT_EQ(t.sort_order, SortOrder::Asc);
    EXPECT_FALSE(t.pinned || t.focus_filter || t.scroll_to_cursor);
    EXPECT_EQ(t.path_text, path_utf8(dir.path()));
    EXPECT_EQ(t.entries.size(), 1u);  // the parent row
}

TEST(NewPane, OneTabActiveZero) {
    TempDir dir;
    Pane p = new_pane(dir.path(), true);
    EXPECT_EQ(p.tabs.size(), 1u);
    EXPECT_EQ(p.active, 0u);
}

TEST(CloseTab, ClosingLeftOfActiveWhenActiveIsLast) {
    TempDir dir;
    Pane p = pane_of(dir, {"A", "B", "C"}, 2);
    // Removing A leaves B and C at 0 and 1, so the active index 2 would point past the end and has
    // to become 1.
    close_tab(p, 0, {});
    ASSERT_EQ(p.tabs.size(), 2u);
    EXPECT_EQ(title_at(p, 0), "B");
    EXPECT_EQ(p.active, 1u);  // C stays active
    EXPECT_EQ(title_at(p, p.active), "C");
}

TEST(CloseTab, ClosingLeftOfActiveShiftsActiveToTheFollower) {
    TempDir dir;
    Pane p = pane_of(dir, {"A", "B", "C"}, 1);
    // The active index stays 1 while the tabs shift left under it: B moves to 0 and C to 1, so the
    // active tab changes from B to C.
    close_tab(p, 0, {});
    EXPECT_EQ(p.active, 1u);
    EXPECT_EQ(title_at(p, p.active), "C");
}

TEST(CloseTab, ClosingActiveActivatesRightNeighbourOrLeftWhenLast) {
    TempDir dir;
    {
        Pane p = pane_of(dir, {"A", "B", "C"}, 1);
        // C slides into the closed tab's index, so the index stays 1.
        close_tab(p, 1, {});
        EXPECT_EQ(title_at(p, p.active), "C");
    }
    {
        Pane p = pane_of(dir, {"A", "B", "C"}, 1);
        close_tab(p, 2, {});
        EXPECT_EQ(title_at(p, p.active), "B");
    }
    {
        Pane p = pane_of(dir, {"A", "B", "C"}, 2);
        close_tab(p, 2, {});
        EXPECT_EQ(p.active, 1u);
        EXPECT_EQ(title_at(p, p.active), "B");
    }
}

TEST(CloseTab, OutOfRangeAndLastTabIgnoredSilently) {
    TempDir dir;
    Statuses st;
    Pane p = pane_of(dir, {"A", "B"}, 0);
    // Index 2 equals the tab count, the first value out of range.
    close_tab(p, 2, st.sink());
    EXPECT_EQ(p.tabs.size(), 2u);
    Pane one = pane_of(dir, {"A"}, 0);
    close_tab(one, 0, st.sink());
    EXPECT_EQ(one.tabs.size(), 1u);
    EXPECT_TRUE(st.texts.empty());
}

TEST(CloseTab, PinnedRefusedWithStatusTextInBothLanguages) {
    TempDir dir;
    Statuses st;
    Pane p = pane_of(dir, {"A", "B"}, 0);
    p.tabs[1].pinned = true;
    // The flag is global and read during the close, so the same refusal gives the English text at
    // 1 and the French one at 0.
    ui_language_flag = 1;
    close_tab(p, 1, st.sink());
    ui_language_flag = 0;
    close_tab(p, 1, st.sink());
    EXPECT_EQ(p.tabs.size(), 2u);
    ASSERT_EQ(st.texts.size(), 2u);
    EXPECT_EQ(st.texts[0], "Tab pinned: cannot close it (click its pin to unpin it).");
    EXPECT_EQ(st.texts[1], "Onglet epingle : impossible de le fermer (cliquez sur son epingle pour le detacher).");
    // A pinned single tab is refused with the text too; an empty sink is allowed.
    Pane one = pane_of(dir, {"A"}, 0);
    one.tabs[0].pinned = true;
    close_tab(one, 0, {});
    EXPECT_EQ(one.tabs.size(), 1u);
}

TEST(DuplicateTab, AppendsFreshCopyAndActivatesIt) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    test::write_file(dir / "sub" / ".dot", "x");
    Pane p = pane_of(dir, {"sub"}, 0);
    // This reference is valid only until the duplication below, since appending to the tabs vector
    // may reallocate it.
    Tab& t = p.tabs[0];
    t.back.push_back("/somewhere");
    t.filter = "x";
    t.pinned = true;
    t.sort_column = SortColumn::Size;
    duplicate_active_tab(p, false);
    ASSERT_EQ(p.tabs.size(), 2u);
    EXPECT_EQ(p.active, 1u);
    const Tab& c = p.tabs[1];
    EXPECT_EQ(c.path, dir / "sub");
    EXPECT_TRUE(c.back.empty());
    EXPECT_TRUE(c.filter.empty());
    EXPECT_FALSE(c.pinned);
    EXPECT_EQ(c.sort_column, SortColumn::Name);
    EXPECT_EQ(c.entries.size(), 1u);  // hidden entry left out with the flag off
    // The active tab is now the copy at index 1, so this duplicates the copy and appends at index
    // 2. With hidden entries shown, the parent row and .dot make two entries.
    duplicate_active_tab(p, true);
    EXPECT_EQ(p.tabs[2].entries.size(), 2u);
}

}  // namespace
}  // namespace tf
