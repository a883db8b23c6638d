// Cursor moves, toggling, select all, clear, by-name selection, acted-on paths.
#include "pane/selection.h"

#include <gtest/gtest.h>

#include "pane/filter.h"
#include "pane_test_support.h"

namespace tf {
namespace {

// A pane whose active tab shows the parent row and files f0..f(n-2) (n rows in all).
Pane pane_with_rows(std::size_t n) {
    Pane p;
    Tab t;
    t.path = "/x";
    t.entries.push_back(parent_row("/"));
    // Row i holds f(i - 1) because the parent row takes row 0: with five rows, f2 is in row 3. The
    // row numbers in the tests below rely on this. An n of 0 or 1 gives the parent row alone.
    for (std::size_t i = 1; i < n; ++i) {
        FileEntry e;
        e.name = "f" + std::to_string(i - 1);
        e.path = path_join(t.path, e.name);
        t.entries.push_back(e);
    }
    p.tabs.push_back(std::move(t));
    return p;
}

TEST(MoveCursor, ClampsBothWays) {
    Pane p = pane_with_rows(10);
    active_tab(p).cursor = 3;
    // 3 + 15 = 18 is cut to the last row, 9. The move below reaches 3 - 15 = -12 and must stop at
    // 0, not wrap round in the unsigned cursor.
    move_cursor(p, 15);
    EXPECT_EQ(active_tab(p).cursor, 9u);
    EXPECT_TRUE(active_tab(p).scroll_to_cursor);
    active_tab(p).cursor = 3;
    move_cursor(p, -15);
    EXPECT_EQ(active_tab(p).cursor, 0u);
    move_cursor(p, 1);
    EXPECT_EQ(active_tab(p).cursor, 1u);
}

TEST(MoveCursor, IgnoresFilterAndEmptyListing) {
    Pane p = pane_with_rows(5);
    active_tab(p).filter = "f3";
    move_cursor(p, 1);
    EXPECT_EQ(active_tab(p).cursor, 1u);  // a row the filter hides
    Pane e;
    // This tab has no rows at all, not even a parent row, so there is no last row to clamp to: the
    // cursor stays at 0 and no scroll is asked for.
    e.tabs.emplace_back();
    move_cursor(e, 1);
    EXPECT_EQ(active_tab(e).cursor, 0u);
    EXPECT_FALSE(active_tab(e).scroll_to_cursor);
}

TEST(SetCursor, OnlyOnARow) {
    Pane p = pane_with_rows(4);
    set_cursor(p, 3);
    EXPECT_EQ(active_tab(p).cursor, 3u);
    // Cleared by hand so that the check below can tell whether the refused call set it.
    active_tab(p).scroll_to_cursor = false;
    // Row 4 is one past the end. It is refused, not clamped to row 3 as move_cursor would do.
    set_cursor(p, 4);
    EXPECT_EQ(active_tab(p).cursor, 3u);
    EXPECT_FALSE(active_tab(p).scroll_to_cursor);
}

TEST(ToggleSelection, ParentRowMovesOnlyLastRowStays) {
    Pane p = pane_with_rows(3);
    Tab& t = active_tab(p);
    toggle_selection(p);  // on the parent row
    EXPECT_TRUE(t.selection.empty());
    EXPECT_EQ(t.cursor, 1u);
    toggle_selection(p);
    EXPECT_TRUE(t.selection.contains("/x/f0"));
    EXPECT_EQ(t.cursor, 2u);
    toggle_selection(p);  // last row: toggled, cursor stays
    EXPECT_TRUE(t.selection.contains("/x/f1"));
    EXPECT_EQ(t.cursor, 2u);
    // The cursor stayed on f1, so a second call meets the same row and removes it, leaving f0
    // alone.
    toggle_selection(p);  // toggled off again
    EXPECT_FALSE(t.selection.contains("/x/f1"));
    EXPECT_EQ(t.selection.size(), 1u);
}

TEST(SelectAll, SkipsParentIncludesFilteredAndKeepsExisting) {
    Pane p = pane_with_rows(5);
    Tab& t = active_tab(p);
    t.filter = "f1";
    t.selection.insert("/elsewhere/kept");
    tab_select_all(t);
    // Files f0 to f3 plus the path selected before; the filter hides three of the files but does
    // not keep them out.
    EXPECT_EQ(t.selection.size(), 5u);
    EXPECT_FALSE(t.selection.contains("/"));
    // A later command acts on the hidden rows too.
    auto paths = tab_selected_paths(t);
    // The kept path is not in this listing, so it stays selected without being returned.
    EXPECT_EQ(paths.size(), 4u);
    // The parent row stays visible under the filter, next to f1.
    EXPECT_EQ(tab_visible_indices(t).size(), 2u);
    tab_clear_selection(t);
    EXPECT_TRUE(t.selection.empty());
}

TEST(SelectEntryByName, FoundAndNotFound) {
    Pane p = pane_with_rows(5);
    Tab& t = active_tab(p);
    t.selection.insert("/x/f0");
    t.cursor = 1;
    select_entry_by_name(p, "/x/nope");
    EXPECT_EQ(t.cursor, 1u);
    EXPECT_EQ(t.selection.size(), 1u);
    EXPECT_FALSE(t.scroll_to_cursor);
    // Matched as a path and not as text, so the doubled and trailing slashes don't matter. A match
    // replaces the selection, dropping f0, while the miss above left everything as it was.
    select_entry_by_name(p, "/x//f2/");
    EXPECT_EQ(t.cursor, 3u);
    EXPECT_EQ(t.selection.size(), 1u);
    EXPECT_TRUE(t.selection.contains("/x/f2"));
    EXPECT_TRUE(t.scroll_to_cursor);
}

TEST(SelectedPaths, SelectionInListingOrderElseCursorElseNothing) {
    Pane p = pane_with_rows(5);
    Tab& t = active_tab(p);
    EXPECT_TRUE(tab_selected_paths(t).empty());  // cursor on the parent row
    t.cursor = 2;
    ASSERT_EQ(tab_selected_paths(t).size(), 1u);
    EXPECT_EQ(tab_selected_paths(t)[0], "/x/f1");
    t.selection.insert("/x/f3");
    t.selection.insert("/x/f0");
    t.selection.insert("/x/absent");
    t.selection.insert("/");  // the parent row's path is never returned
    // f3 was inserted first, yet f0 leads, because the result follows the rows. The absent path
    // matches no row and drops out.
    auto paths = tab_selected_paths(t);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], "/x/f0");
    EXPECT_EQ(paths[1], "/x/f3");
    EXPECT_EQ(selection_to_paths(t), paths);
    // With no rows, cursor 0 points at nothing, so the fallback to the cursor's row must check the
    // range first.
    Tab empty;
    EXPECT_TRUE(tab_selected_paths(empty).empty());
}

}  // namespace
}  // namespace tf
