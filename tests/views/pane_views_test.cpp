// The pane area drawn by the UI driver over a
// temporary folder tree, clicks by probe name, events read from App.pane_views.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "pane/listing.h"
#include "pane/navigation.h"
#include "support/language_guard.h"
#include "support/listing_wait.h"
#include "ui/key_events.h"
#include "views/view_details.h"
#include "views/view_grid.h"
#include "views/view_path_bar.h"
#include "views/view_toolbar.h"
#include "views_support.h"

namespace tf::views_test {
namespace {

using ui::test::probe_click;

class PaneViews : public ViewsTest {
protected:
    void SetUp() override {
        ViewsTest::SetUp();
        left_ = mkdir("left");
        mkdir("left/sub");
        file("left/alpha.txt", "hello");
        file("left/beta.txt", std::string(50, 'b'));
        file("left/gamma.pdf", std::string(500, 'g'));
        right_ = mkdir("right");
        file("right/one.txt", "1");
        make_app(left_, right_);
    }
    std::string row(std::string_view name, std::string_view pane = "pane_left") {
        return "pane_area/" + std::string(pane) + "/details/row:" + std::string(name);
    }
    std::string header(std::string_view label, std::string_view pane = "pane_left") {
        return "pane_area/" + std::string(pane) + "/details/header/sort_header:" + std::string(label);
    }
    std::size_t index_of(const Tab& t, std::string_view name) {
        for (std::size_t i = 0; i < t.entries.size(); ++i)
            if (t.entries[i].name == name) return i;
        return static_cast<std::size_t>(-1);
    }
    std::filesystem::path left_, right_;
};

TEST_F(PaneViews, RowsInOrderHeadersAndTitlesInBothLanguages) {
    auto ui = driver();
    ui->ticks(3);
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"..", "sub", "alpha.txt", "beta.txt", "gamma.pdf"}));
    EXPECT_EQ(row_texts("pane_right"), (std::vector<std::string>{"..", "one.txt"}));
    for (const char* h : {"Name", "Ext.", "Size", "Modified"}) ASSERT_NE(item(header(h)), nullptr) << h;
    const auto* name_header = item(header("Name"));
    EXPECT_EQ(name_header->icon, "chevron-up");
    EXPECT_EQ(name_header->color, ui::theme_palette(true)[ui::kSlotText]);
    EXPECT_EQ(item(header("Size"))->color, ui::theme_palette(true)[ui::kSlotWeak]);
    EXPECT_FALSE(item(header("Size"))->icon.has_value());
    EXPECT_NE(maybe("pane_area/pane_left/tab_strip/tab:left"), nullptr);
    EXPECT_NE(maybe("pane_area/pane_right/tab_strip/tab:right"), nullptr);
    EXPECT_EQ(item("pane_area/pane_left/path_bar/item_count")->text, "4 items");
    // The cells of a row.
    EXPECT_EQ(item(row("alpha.txt") + "/ext")->text, "txt");
    EXPECT_EQ(item(row("alpha.txt") + "/size")->text, "5 B");
    EXPECT_EQ(item(row("sub") + "/size")->text, "...");
    EXPECT_EQ(maybe(row("..") + "/size"), nullptr);
    EXPECT_EQ(item(row("..") + "/icon")->icon, "corner-left-up");

    ui_language_flag = 0;
    ui->ticks(2);
    for (const char* h : {"Nom", "Ext.", "Taille", "Modifie"}) EXPECT_NE(maybe(header(h)), nullptr) << h;
    EXPECT_EQ(item("pane_area/pane_left/path_bar/item_count")->text, "4 elements");
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"..", "sub", "alpha.txt", "beta.txt", "gamma.pdf"}));
}

TEST_F(PaneViews, HeaderClicksFlipTheSort) {
    auto ui = driver();
    ui->ticks(3);
    ASSERT_TRUE(probe_click(*ui, header("Size")));
    EXPECT_EQ(left_tab().sort_column, SortColumn::Size);
    EXPECT_EQ(left_tab().sort_order, SortOrder::Asc);
    ui->tick();
    EXPECT_EQ(item(header("Size"))->icon, "chevron-up");
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"..", "sub", "alpha.txt", "beta.txt", "gamma.pdf"}));
    ASSERT_TRUE(probe_click(*ui, header("Size")));
    EXPECT_EQ(left_tab().sort_order, SortOrder::Desc);
    ui->tick();
    EXPECT_EQ(item(header("Size"))->icon, "chevron-down");
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"..", "sub", "gamma.pdf", "beta.txt", "alpha.txt"}));
    ASSERT_TRUE(probe_click(*ui, header("Name")));
    EXPECT_EQ(left_tab().sort_column, SortColumn::Name);
    EXPECT_EQ(left_tab().sort_order, SortOrder::Asc);
    // The empty part of a header cell does not sort.
    const auto* modified = item(header("Modified"));
    ui->click(ImVec2(modified->rect.x + modified->rect.z + 30, modified->center().y));
    EXPECT_EQ(left_tab().sort_column, SortColumn::Name);
}

TEST_F(PaneViews, ClickCtrlClickShiftClickAndDoubleClick) {
    auto ui = driver();
    ui->ticks(3);
    const std::size_t alpha = index_of(left_tab(), "alpha.txt");
    const std::size_t gamma = index_of(left_tab(), "gamma.pdf");
    ASSERT_TRUE(probe_click(*ui, row("alpha.txt")));
    ASSERT_NE(find_log([&](const RowEvents& e) { return e.clicked == alpha; }), nullptr);
    EXPECT_EQ(left_tab().cursor, alpha);
    EXPECT_EQ(left_tab().selection.size(), 1u);
    ui->tick();
    EXPECT_EQ(item(row("alpha.txt"))->selected, true);
    EXPECT_EQ(item(row("alpha.txt"))->cursor, true);

    ui->key_down(GLFW_KEY_LEFT_CONTROL, kModCtrl);
    ASSERT_TRUE(probe_click(*ui, row("gamma.pdf")));
    ui->key_up(GLFW_KEY_LEFT_CONTROL, kModCtrl);
    ui->tick();
    EXPECT_EQ(left_tab().selection.size(), 2u);
    EXPECT_EQ(left_tab().cursor, gamma);

    ASSERT_TRUE(probe_click(*ui, row("alpha.txt")));  // alone again, cursor on alpha
    ui->key_down(GLFW_KEY_LEFT_SHIFT, kModShift);
    ASSERT_TRUE(probe_click(*ui, row("gamma.pdf")));
    ui->key_up(GLFW_KEY_LEFT_SHIFT, kModShift);
    ui->tick();
    EXPECT_EQ(left_tab().selection.size(), 3u);  // alpha, beta, gamma

    // A double click on the folder row: clicked and double_clicked in the same frame, and the
    // folder opens.
    log_.clear();
    const std::size_t sub = index_of(left_tab(), "sub");
    const auto* sub_row = item(row("sub"));
    ASSERT_NE(sub_row, nullptr);
    ui->mouse_move(sub_row->center());
    ui->tick();
    ui->double_click(sub_row->center());
    const FrameLog* f = find_log([&](const RowEvents& e) { return e.double_clicked.has_value(); });
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->left.events.double_clicked, sub);
    EXPECT_EQ(f->left.events.clicked, sub);
    EXPECT_EQ(left_tab().path, left_ / "sub");
}

TEST_F(PaneViews, SecondaryClickOpensTheMenuButNotOnTheParentRow) {
    auto ui = driver();
    ui->ticks(3);
    const std::size_t beta = index_of(left_tab(), "beta.txt");
    log_.clear();
    const auto* beta_row = item(row("beta.txt"));
    ui->mouse_move(beta_row->center());
    ui->tick();
    ui->click(beta_row->center(), 1);
    ASSERT_NE(find_log([&](const RowEvents& e) { return e.secondary_clicked == beta; }), nullptr);
    ui->ticks(2);
    EXPECT_FALSE(names_with_prefix(row("beta.txt") + "/entry_menu/").empty());
    // Escape-free close: a click elsewhere closes it; then the parent row opens none.
    ui->click(ImVec2(1100, 700));
    ui->ticks(2);
    const auto* parent = item(row(".."));
    ui->click(parent->center(), 1);
    ui->ticks(2);
    EXPECT_TRUE(names_with_prefix(row("..") + "/entry_menu/").empty());
    EXPECT_NE(find_log([&](const RowEvents& e) { return e.secondary_clicked == std::size_t{0}; }), nullptr);
}

TEST_F(PaneViews, ParentRowIsADropTargetButStartsNoDrag) {
    auto ui = driver();
    ui->ticks(3);
    const auto& targets = app().pane_views.last[0].events.drop_targets;
    ASSERT_EQ(targets.size(), 2u);  // ".." and "sub"
    EXPECT_EQ(targets[0].row, 0u);
    EXPECT_EQ(targets[1].row, index_of(left_tab(), "sub"));
    const auto* parent = item(row(".."));
    EXPECT_NEAR(targets[0].y, parent->rect.y, 0.01);
    EXPECT_NEAR(targets[0].h, parent->rect.w, 0.01);

    auto drag = [&](ImVec2 from) {
        log_.clear();
        ui->mouse_move(from);
        ui->tick();
        ui->mouse_down();
        ui->tick();
        ui->mouse_move(ImVec2(from.x + 40, from.y + 3));
        ui->ticks(2);
        ui->mouse_up();
        ui->ticks(2);
    };
    drag(parent->center());
    EXPECT_EQ(find_log([](const RowEvents& e) { return e.drag_started.has_value(); }), nullptr);
    EXPECT_EQ(find_log([](const RowEvents& e) { return e.clicked.has_value(); }), nullptr);  // a drag is no click
    drag(item(row("sub"))->center());
    const FrameLog* f = find_log([](const RowEvents& e) { return e.drag_started.has_value(); });
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->left.events.drag_started, index_of(left_tab(), "sub"));
}

TEST_F(PaneViews, SplitStartsInTheMiddleAndClamps) {
    {
        auto ui = driver(ImVec2(1000, 600));
        ui->ticks(2);
        EXPECT_FLOAT_EQ(pane_split_width_points(), 500.0f);
        const auto* split = item("pane_area/pane_split");
        ui->mouse_move(ImVec2(split->rect.x, 300));
        ui->tick();
        ui->mouse_down();
        ui->tick();
        ui->mouse_move(ImVec2(990, 300));
        ui->ticks(2);
        ui->mouse_up();
        ui->tick();
        EXPECT_FLOAT_EQ(pane_split_width_points(), 780.0f);
        ui->mouse_move(ImVec2(780, 300));
        ui->tick();
        ui->mouse_down();
        ui->tick();
        ui->mouse_move(ImVec2(5, 300));
        ui->ticks(2);
        ui->mouse_up();
        ui->tick();
        EXPECT_FLOAT_EQ(pane_split_width_points(), 220.0f);
    }
    auto narrow = driver(ImVec2(400, 600));
    narrow->ticks(2);
    EXPECT_FLOAT_EQ(pane_split_width_points(), 220.0f);
    const SplitRange r = pane_split_range(1000);
    EXPECT_FLOAT_EQ(r.lo, 220);
    EXPECT_FLOAT_EQ(r.hi, 780);
    EXPECT_FLOAT_EQ(r.initial, 500);
}

TEST_F(PaneViews, GridColumnCounts) {
    EXPECT_EQ(grid_column_count(275, 92), 2u);
    EXPECT_EQ(grid_column_count(276, 92), 3u);
    EXPECT_EQ(grid_column_count(264, 132), 2u);
    EXPECT_EQ(grid_column_count(10, 92), 1u);  // narrower than one cell: one column
    EXPECT_EQ(grid_column_count(0, 132), 1u);
}

TEST_F(PaneViews, IconGridsShowCellsInRows) {
    for (int k = 0; k < 3; ++k) file("left/f" + std::to_string(k) + ".txt");
    tab_reload_listing(left_tab(), false);  // 8 entries: .., sub, alpha, beta, f0, f1, f2, gamma
    app().config.view_mode = ViewMode::Icons;
    app().config.favorites = {(left_ / "beta.txt").string()};
    auto ui = driver(ImVec2(1200, 800));
    ui->ticks(3);
    auto cells = ui::probe_last_frame().find_all_prefix("pane_area/pane_left/grid/cell:");
    std::vector<const ui::ProbeItem*> top;
    for (const auto* c : cells)
        if (c->name.find('/', std::string("pane_area/pane_left/grid/cell:").size()) == std::string::npos)
            top.push_back(c);
    ASSERT_EQ(top.size(), 8u);
    EXPECT_FLOAT_EQ(top[0]->rect.z, 92.0f);
    EXPECT_FLOAT_EQ(top[0]->rect.w, 70.0f);
    // All 8 fit one row in a 584-point pane (6 columns): the 7th starts the second row.
    EXPECT_FLOAT_EQ(top[6]->rect.y, top[0]->rect.y + 70.0f + ImGui::GetStyle().ItemSpacing.y);
    EXPECT_FLOAT_EQ(top[1]->rect.x, top[0]->rect.x + 92.0f);
    EXPECT_EQ(item("pane_area/pane_left/grid/cell:../icon")->icon, "corner-left-up");
    EXPECT_NE(maybe("pane_area/pane_left/grid/cell:beta.txt/star"), nullptr);
    EXPECT_NE(maybe("pane_area/pane_left/grid/cell:alpha.txt/shell_icon"), nullptr);
    EXPECT_EQ(item("pane_area/pane_left/grid/cell:alpha.txt/shell_icon")->text, "file.txt@large");
    // Click, and the ".." cell never shows as selected.
    ASSERT_TRUE(probe_click(*ui, "pane_area/pane_left/grid/cell:alpha.txt"));
    ui->tick();
    EXPECT_EQ(item("pane_area/pane_left/grid/cell:alpha.txt")->selected, true);
    ASSERT_TRUE(probe_click(*ui, "pane_area/pane_left/grid/cell:.."));
    ui->tick();
    EXPECT_EQ(item("pane_area/pane_left/grid/cell:..")->selected, false);
    EXPECT_EQ(item("pane_area/pane_left/grid/cell:..")->cursor, true);

    app().config.view_mode = ViewMode::LargeIcons;
    ui->ticks(2);
    const auto* big = item("pane_area/pane_left/grid/cell:alpha.txt");
    EXPECT_FLOAT_EQ(big->rect.z, 132.0f);
    EXPECT_FLOAT_EQ(big->rect.w, 152.0f);
}

TEST_F(PaneViews, LargeIconsAskForThumbnailsOfPreviewableFilesOnly) {
    file("left/photo.png");
    tab_reload_listing(left_tab(), false);
    std::vector<std::pair<std::string, int>> asked;
    app().pane_views.hooks.request_thumbnail = [&](App&, const std::filesystem::path& p, std::string_view, int size) {
        asked.emplace_back(p.filename().string(), size);
        return preview_seam::ThumbState{};
    };
    app().config.view_mode = ViewMode::Icons;
    auto ui = driver();
    ui->ticks(2);
    EXPECT_TRUE(asked.empty());  // never in Icons
    app().config.view_mode = ViewMode::LargeIcons;
    ui->ticks(2);
    ASSERT_FALSE(asked.empty());
    bool photo = false;
    for (const auto& [name, size] : asked) {
        EXPECT_TRUE(name == "photo.png" || name == "gamma.pdf") << name;  // never the txt files
        EXPECT_EQ(size, 112);
        photo = photo || name == "photo.png";
    }
    EXPECT_TRUE(photo);
}

TEST_F(PaneViews, PathBarEnterWithAnUnknownFolderShowsPathNotFound) {
    auto ui = driver();
    ui->ticks(2);
    left_tab().path_text = "  " + (left_ / "nope").string() + "  ";
    app().path_edit_request = PaneSide::Left;
    ui->ticks(2);  // ImGui moves the keyboard focus at the next frame
    EXPECT_FALSE(app().path_edit_request.has_value());
    ui->key_press(GLFW_KEY_ENTER);
    ui->ticks(2);
    ASSERT_TRUE(app().dialog.has_value());
    const auto* msg = std::get_if<dialog::Message>(&*app().dialog);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->title, "Path not found");
    EXPECT_EQ(msg->message, "\"" + (left_ / "nope").string() + "\" is not an accessible folder.");
    EXPECT_EQ(left_tab().path, left_);
    EXPECT_EQ(left_tab().path_text, left_.string());

    // A folder typed with spaces around it: navigated to, shown without them.
    app().dialog.reset();
    left_tab().path_text = "  " + right_.string() + " ";
    app().path_edit_request = PaneSide::Left;
    ui->ticks(2);
    ui->key_press(GLFW_KEY_ENTER);
    ui->ticks(2);
    EXPECT_FALSE(app().dialog.has_value());
    EXPECT_EQ(left_tab().path, right_);
    EXPECT_EQ(left_tab().path_text, right_.string());
    // A file path: the alert, the field back on the folder.
    left_tab().path_text = (right_ / "one.txt").string();
    app().path_edit_request = PaneSide::Left;
    ui->ticks(2);
    ui->key_press(GLFW_KEY_ENTER);
    ui->ticks(2);
    ASSERT_TRUE(app().dialog.has_value());
    EXPECT_EQ(left_tab().path_text, right_.string());
}

// A relative path is read from the tab's folder, never from the process's current one,
// and the field then shows the folder reached, without its "..".
TEST_F(PaneViews, PathBarReadsRelativePathsFromTheTabsFolder) {
    PathBarSlots slots;
    left_tab().path_text = "sub";
    path_bar_submit(left_tab(), false, slots);
    EXPECT_FALSE(slots.path_alert.has_value());
    EXPECT_EQ(left_tab().path, left_ / "sub");
    left_tab().path_text = "..";
    path_bar_submit(left_tab(), false, slots);
    EXPECT_FALSE(slots.path_alert.has_value());
    EXPECT_EQ(left_tab().path, left_);
    EXPECT_EQ(left_tab().path_text, left_.string());
    left_tab().path_text = path_utf8(std::filesystem::path("..") / "right");
    path_bar_submit(left_tab(), false, slots);
    EXPECT_FALSE(slots.path_alert.has_value());
    EXPECT_EQ(left_tab().path, right_);
}

TEST_F(PaneViews, EscapeInThePathFieldKeepsTheEditedText) {
    auto ui = driver();
    ui->ticks(2);
    app().path_edit_request = PaneSide::Left;
    ui->ticks(2);
    ui->type_text("/elsewhere");
    ui->tick();
    const std::string edited = left_tab().path_text;
    EXPECT_NE(edited.find("/elsewhere"), std::string::npos);
    ui->key_press(GLFW_KEY_ESCAPE);
    ui->ticks(2);
    EXPECT_EQ(left_tab().path_text, edited);
    EXPECT_EQ(left_tab().path, left_);
    EXPECT_FALSE(app().dialog.has_value());
    EXPECT_EQ(item("pane_area/pane_left/path_bar/text_field:path_left")->cursor, false);
}

TEST_F(PaneViews, PathFocusGoesToTheNamedPaneOnly) {
    auto ui = driver();
    ui->ticks(2);
    app().path_edit_request = PaneSide::Right;
    ui->ticks(2);
    EXPECT_EQ(item("pane_area/pane_right/path_bar/text_field:path_right")->cursor, true);
    EXPECT_EQ(item("pane_area/pane_left/path_bar/text_field:path_left")->cursor, false);
    EXPECT_EQ(item("pane_area/pane_right/path_bar/text_field:path_right")->font, "GeistMono-Medium");
}

TEST_F(PaneViews, PlaceholdersAndFilterBadge) {
    const auto empty = mkdir("left/sub");
    tab_navigate_to(left_tab(), empty, false);
    auto ui = driver();
    ui->ticks(3);
    EXPECT_EQ(item("pane_area/pane_left/placeholder/placeholder_title")->text, "This folder is empty");
    EXPECT_NE(maybe("pane_area/pane_left/placeholder/button:New folder"), nullptr);
    EXPECT_EQ(maybe("pane_area/pane_left/details/row:.."), nullptr);  // only ".." counts as empty
    EXPECT_EQ(item("pane_area/pane_left/path_bar/item_count")->text, "0 items");
    // "New folder" asks for the dialog of the pane.
    ASSERT_TRUE(probe_click(*ui, "pane_area/pane_left/placeholder/button:New folder"));
    EXPECT_TRUE(app().dialog.has_value());
    app().dialog.reset();
    // The filter badge on: the empty table instead.
    left_tab().focus_filter = true;
    ui->ticks(2);
    EXPECT_EQ(maybe("pane_area/pane_left/placeholder/placeholder_title"), nullptr);
    EXPECT_EQ(row_texts(), (std::vector<std::string>{".."}));
    EXPECT_EQ(item("pane_area/pane_left/filter/badge: \xC2\xB7 0 of 0")->text, " \xC2\xB7 0 of 0");
    // Icons view: the same placeholder.
    left_tab().focus_filter = false;
    app().config.view_mode = ViewMode::LargeIcons;
    ui->ticks(2);
    EXPECT_NE(maybe("pane_area/pane_left/placeholder/placeholder_title"), nullptr);
}

// A listing still under way: the folder's path, the ".." row and "Listing…" in place of the
// empty-folder text, then the rows once they are installed.
TEST_F(PaneViews, AListingUnderWayShowsListingThenTheRows) {
    const auto sub = mkdir("left/sub");
    file("left/sub/one.txt");
    test::ListingBudgetGuard budget(std::chrono::milliseconds(0));
    tab_navigate_to(left_tab(), sub, false);
    ASSERT_TRUE(tab_listing_pending(left_tab()));
    auto ui = driver();
    ui->ticks(2);
    EXPECT_EQ(item("pane_area/pane_left/placeholder/placeholder_title")->text, "Listing\u2026");
    EXPECT_EQ(maybe("pane_area/pane_left/placeholder/button:New folder"), nullptr);
    EXPECT_EQ(left_tab().path_text, path_utf8(sub));
    {
        test::LanguageGuard french(0);
        ui->ticks(2);
        EXPECT_EQ(item("pane_area/pane_left/placeholder/placeholder_title")->text, "Lecture du dossier\u2026");
    }
    ASSERT_TRUE(test::pump_until_installed(left_tab()));
    ui->ticks(2);
    EXPECT_EQ(maybe("pane_area/pane_left/placeholder/placeholder_title"), nullptr);
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"..", "one.txt"}));
}

TEST_F(PaneViews, FilterBadgeCounts) {
    file("left/abc.txt");
    tab_reload_listing(left_tab(), false);  // 5 entries + ".."
    left_tab().focus_filter = true;
    auto ui = driver();
    ui->ticks(2);
    EXPECT_NE(maybe("pane_area/pane_left/filter/badge: \xC2\xB7 5 of 5"), nullptr);
    left_tab().filter = "a";  // alpha.txt, beta.txt, gamma.pdf, abc.txt
    ui->ticks(2);
    EXPECT_NE(maybe("pane_area/pane_left/filter/badge:a \xC2\xB7 4 of 5"), nullptr);
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"..", "abc.txt", "alpha.txt", "beta.txt", "gamma.pdf"}));
    left_tab().filter = "gam";
    ui->ticks(2);
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"..", "gamma.pdf"}));
    // Events carry entry indices, not positions.
    ASSERT_TRUE(probe_click(*ui, row("gamma.pdf")));
    EXPECT_NE(find_log([&](const RowEvents& e) { return e.clicked == index_of(left_tab(), "gamma.pdf"); }), nullptr);
}

TEST_F(PaneViews, UnreadableFolderShowsTheErrorPlaceholder) {
    const auto locked = mkdir("left/locked");
    tab_navigate_to(left_tab(), locked, false);
    left_tab().listing_error = "Permission denied (os error 13)";
    auto ui = driver();
    ui->ticks(2);
    EXPECT_EQ(item("pane_area/pane_left/placeholder/placeholder_title")->text, "Access denied");
    EXPECT_EQ(item("pane_area/pane_left/placeholder/placeholder_error")->text, "Permission denied (os error 13)");
    ASSERT_TRUE(probe_click(*ui, "pane_area/pane_left/placeholder/button:Back to parent folder"));
    EXPECT_EQ(left_tab().path, left_);
}

TEST_F(PaneViews, TabStripSelectsPinsClosesAndAdds) {
    app().panes[0].tabs.push_back(tab_new(right_, false));
    app().active_side = PaneSide::Right;
    auto ui = driver();
    ui->ticks(3);
    EXPECT_EQ(item("pane_area/pane_left/tab_strip/tab:left/underline")->color,
              ui::theme_palette(true)[ui::kSlotBorder]);
    EXPECT_NE(maybe("pane_area/pane_left/tab_strip/tab:left/button:pin"), nullptr);
    EXPECT_NE(maybe("pane_area/pane_left/tab_strip/tab:left/button:close"), nullptr);
    EXPECT_EQ(maybe("pane_area/pane_left/tab_strip/tab:right/button:pin"), nullptr);
    // A click on the other tab: selected, its pane active, in the same frame.
    ASSERT_TRUE(probe_click(*ui, "pane_area/pane_left/tab_strip/tab:right"));
    EXPECT_EQ(app().panes[0].active, 1u);
    EXPECT_EQ(app().active_side, PaneSide::Left);
    ui->tick();
    EXPECT_EQ(item("pane_area/pane_left/tab_strip/tab:right/underline")->color,
              ui::theme_palette(true)[ui::kSlotAccent]);
    EXPECT_EQ(item("pane_area/pane_left/tab_strip/tab:right/icon")->icon, "folder");
    // Pin it: no close icon any more, the pin in the accent colour and the unpin tooltip.
    ASSERT_TRUE(probe_click(*ui, "pane_area/pane_left/tab_strip/tab:right/button:pin"));
    EXPECT_TRUE(app().panes[0].tabs[1].pinned);
    ui->tick();
    EXPECT_EQ(maybe("pane_area/pane_left/tab_strip/tab:right/button:close"), nullptr);
    EXPECT_EQ(item("pane_area/pane_left/tab_strip/tab:right/button:pin")->tint,
              ui::theme_palette(true)[ui::kSlotAccent]);
    EXPECT_EQ(item("pane_area/pane_left/tab_strip/tab:right/button:pin")->tooltip, "Unpin this tab");
    // The other (unpinned, inactive) tab has neither.
    EXPECT_EQ(maybe("pane_area/pane_left/tab_strip/tab:left/button:pin"), nullptr);
    // "+": a third tab on the same folder, active.
    ASSERT_TRUE(probe_click(*ui, "pane_area/pane_left/tab_strip/button:new_tab"));
    ASSERT_EQ(app().panes[0].tabs.size(), 3u);
    EXPECT_EQ(app().panes[0].active, 2u);
    EXPECT_EQ(app().panes[0].tabs[2].path, right_);
    ui->tick();
    // Close the active (third) tab.
    ASSERT_TRUE(probe_click(*ui, "pane_area/pane_left/tab_strip/tab:right#2/button:close"));
    EXPECT_EQ(app().panes[0].tabs.size(), 2u);
}

TEST_F(PaneViews, ToolbarNarrowsToWhatFitsAndStaysInThePane) {
    struct Drawn {
        std::size_t buttons = 0;
        float min_width = 1e9f;  // of the visible buttons
        float right = 0;         // the visible buttons' right end, from the pane's left edge
    };
    float full = 0, narrow = 0;
    bool drawn_menu_button = false;
    auto draw = [&](float width) {
        test::UiDriver ui;
        float pane_x = 0;
        ui.set_frame_body([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 600));
            ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
            ImGui::BeginChild("pane_left", ImVec2(width, 500), false, ImGuiWindowFlags_NoScrollbar);
            ImGui::PopStyleVar();
            pane_x = ImGui::GetWindowPos().x;
            // The pane widths where the toolbar changes: the toolbar plus the frame's margins.
            full = toolbar_width(true) + ui::px(12.0f);
            narrow = toolbar_width(false) + ui::px(12.0f);
            pane_frame_colours(app(), PaneSide::Left);
            ImGui::EndChild();
            ImGui::End();
        });
        ui.ticks(3);
        Drawn d;
        drawn_menu_button = false;
        for (const auto* it : ui::probe_last_frame().find_all_prefix("toolbar/button:")) {
            if (it->name == "toolbar/button:ellipsis") drawn_menu_button = it->visible;
            if (it->name.find('/', std::string_view("toolbar/button:").size()) != std::string::npos) continue;
            ++d.buttons;
            if (!it->visible) continue;
            d.min_width = std::min(d.min_width, it->rect.z);
            d.right = std::max(d.right, it->rect.x + it->rect.z - pane_x);
        }
        return d;
    };
    draw(800.0f);
    ASSERT_GT(full, narrow);
    EXPECT_EQ(draw(full).buttons, 12u);
    EXPECT_FALSE(drawn_menu_button);
    // The narrow toolbar: ten commands and the menu button of the two left out.
    EXPECT_EQ(draw(full - 1.0f).buttons, 11u);
    EXPECT_TRUE(drawn_menu_button);
    const Drawn at_narrow = draw(narrow);
    EXPECT_EQ(at_narrow.buttons, 11u);
    EXPECT_LE(at_narrow.right, narrow);
    // Below the narrow toolbar's width the buttons shrink, down to 24 points, and stay whole.
    const Drawn squeezed = draw(narrow - 40.0f);
    EXPECT_EQ(squeezed.buttons, 11u);
    EXPECT_LT(squeezed.min_width, at_narrow.min_width);
    EXPECT_GE(squeezed.min_width, ui::px(24.0f));
    EXPECT_LE(squeezed.right, narrow - 40.0f);
    // Narrower still, the buttons that do not fit go into the menu: the ones drawn stay
    // whole inside the pane, the menu button among them.
    const Drawn cramped = draw(150.0f);
    EXPECT_LT(cramped.buttons, 11u);
    EXPECT_TRUE(drawn_menu_button);
    EXPECT_LE(cramped.right, 150.0f + 0.01f);
    EXPECT_GE(cramped.min_width, ui::px(24.0f));
}

// The toolbar's menu button holds every command the row leaves out: New file and ZIP in
// the narrow toolbar, and what does not fit in a pane narrower still; each entry runs its
// command.
TEST_F(PaneViews, ToolbarMenuHoldsTheCommandsLeftOut) {
    auto ui = driver(ImVec2(760, 480));
    ui->ticks(3);
    ASSERT_TRUE(probe_click(*ui, "pane_area/pane_left/toolbar/button:ellipsis"));
    ui->ticks(2);
    std::vector<std::string> entries;
    const std::string menu_item = "toolbar_more/menu_item:";
    for (const auto& it : ui::probe_last_frame().items)
        if (const std::size_t at = it.name.find(menu_item);
            at != std::string::npos && it.name.find('/', at + menu_item.size()) == std::string::npos)
            entries.push_back(it.name.substr(at + menu_item.size()));
    EXPECT_NE(std::find(entries.begin(), entries.end(), "New file"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Compress selection to ZIP"), entries.end());
    std::size_t drawn = 0;
    for (const auto* it : ui::probe_last_frame().find_all_prefix("pane_area/pane_left/toolbar/button:"))
        if (it->name.find('/', std::string_view("pane_area/pane_left/toolbar/button:").size()) == std::string::npos)
            ++drawn;
    EXPECT_EQ(drawn - 1 + entries.size(), 12u) << "every command once, in the row or in the menu";
    // An entry runs its command.
    ASSERT_TRUE(probe_click(*ui, "pane_area/pane_left/toolbar/toolbar_more/menu_item:New file"));
    ASSERT_TRUE(app().dialog.has_value());
    EXPECT_TRUE(std::holds_alternative<dialog::NewFile>(*app().dialog));
}

// A pane too narrow for the columns: they keep their widths, the table is cut at the pane's
// edge, and the body scrolls sideways with the header following it.
TEST_F(PaneViews, NarrowPaneScrollsTheTableSideways) {
    auto ui = driver(ImVec2(760, 500));
    ui->ticks(3);
    const ui::ProbeItem* pane = item("pane_area/pane_left");
    const float pane_right = pane->rect.x + pane->rect.z;
    const ui::ProbeItem* name = item(header("Name"));
    const ui::ProbeItem* ext = item(header("Ext."));
    const ui::ProbeItem* modified = item(header("Modified"));
    // Name keeps its 140 points, so Modified starts near or past the right edge.
    EXPECT_GE(ext->rect.x - name->rect.x, ui::px(140.0f));
    const float modified_x = modified->rect.x;
    const float cell_x = item(row("alpha.txt") + "/modified")->rect.x;
    EXPECT_GT(modified_x + ui::px(110.0f), pane_right);
    // Every row and header item stays inside the pane.
    for (const auto& it : ui::probe_last_frame().items) {
        if (!it.name.starts_with("pane_area/pane_left/details/") || !it.visible) continue;
        SCOPED_TRACE(it.name);
        EXPECT_LE(it.rect.x + it.rect.z, pane_right + 0.01f);
        EXPECT_GE(it.rect.x, pane->rect.x - 0.01f);
    }
    // A sideways wheel over the rows scrolls them and the header by the same amount.
    ui->mouse_move(item(row("alpha.txt"))->center());
    ui->mouse_wheel(0.0f, -3.0f);
    ui->ticks(3);
    const float moved = modified_x - item(header("Modified"))->rect.x;
    EXPECT_GT(moved, 10.0f);
    EXPECT_NEAR(cell_x - item(row("alpha.txt") + "/modified")->rect.x, moved, 0.5f);
    // The header still sorts where it is drawn now.
    ASSERT_TRUE(probe_click(*ui, header("Modified")));
    EXPECT_EQ(left_tab().sort_column, SortColumn::Modified);
    // A wide pane needs no sideways scrolling: Name takes what the others leave.
    auto wide = driver(ImVec2(1600, 600));
    wide->ticks(3);
    EXPECT_GT(item(header("Ext."))->rect.x - item(header("Name"))->rect.x, ui::px(300.0f));
    wide->mouse_move(item(row("alpha.txt"))->center());
    const float before = item(header("Modified"))->rect.x;
    wide->mouse_wheel(0.0f, -3.0f);
    wide->ticks(3);
    EXPECT_FLOAT_EQ(item(header("Modified"))->rect.x, before);
}

TEST_F(PaneViews, ToolbarTooltipsNameTheOtherPane) {
    auto ui = driver();
    ui->ticks(3);
    EXPECT_EQ(item("pane_area/pane_left/toolbar/button:copy")->tooltip, "Copy to the right pane (F5)");
    EXPECT_EQ(item("pane_area/pane_right/toolbar/button:scissors")->tooltip, "Move to the left pane (F6)");
    EXPECT_EQ(item("pane_area/pane_left/toolbar/button:arrow-left")->enabled, false);
    ui_language_flag = 0;
    ui->ticks(2);
    EXPECT_EQ(item("pane_area/pane_left/toolbar/button:copy")->tooltip, "Copier vers le panneau droit (F5)");
    EXPECT_EQ(item("pane_area/pane_right/toolbar/button:copy")->tooltip, "Copier vers le panneau gauche (F5)");
    // A toolbar click in the inactive pane makes it active first.
    ASSERT_TRUE(probe_click(*ui, "pane_area/pane_right/toolbar/button:arrow-up"));
    EXPECT_EQ(app().active_side, PaneSide::Right);
    EXPECT_EQ(right_tab().path, tree());
    ui->tick();
    EXPECT_EQ(item("pane_area/pane_right/toolbar/button:arrow-left")->enabled, true);
    int moves = 0;
    app().pane_views.hooks.start_copy_move = [&](App&, bool is_move) { moves += is_move ? 10 : 1; };
    ASSERT_TRUE(probe_click(*ui, "pane_area/pane_left/toolbar/button:scissors"));
    EXPECT_EQ(moves, 10);
    EXPECT_EQ(app().active_side, PaneSide::Left);
}

TEST_F(PaneViews, SizeResortFollowsArrivingFolderSizes) {
    for (const char* d : {"d1", "d2", "d3"}) mkdir(std::string("left/") + d);
    left_tab().sort_column = SortColumn::Size;
    left_tab().sort_order = SortOrder::Desc;
    tab_reload_listing(left_tab(), false);
    std::map<std::string, std::uint64_t> known;
    std::vector<std::string> asked;
    app().pane_views.hooks.request_folder_size = [&](App&,
                                                     const std::filesystem::path& p) -> std::optional<std::uint64_t> {
        asked.push_back(p.filename().string());
        auto it = known.find(p.filename().string());
        if (it == known.end()) return std::nullopt;
        return it->second;
    };
    auto folders = [&] {
        std::vector<std::string> out;
        for (const auto& e : left_tab().entries)
            if (e.is_dir && !e.is_parent) out.emplace_back(e.name);
        return out;
    };
    // Moves `name` to the front of a stable order (a size above all others).
    auto to_front = [](std::vector<std::string> v, const std::string& name) {
        std::erase(v, name);
        v.insert(v.begin(), name);
        return v;
    };
    left_tab().cursor = index_of(left_tab(), "d2");
    auto ui = driver();
    ui->ticks(2);
    const std::vector<std::string> listed = folders();  // all 0: as listed
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_TRUE(std::find(asked.begin(), asked.end(), "..") == asked.end());
    EXPECT_TRUE(std::find(asked.begin(), asked.end(), "d3") != asked.end());
    EXPECT_EQ(item(row("d1") + "/size")->text, "...");
    const auto generation = left_tab().listing_generation;
    known["d3"] = 4096;
    ui->tick();
    EXPECT_EQ(folders(), to_front(listed, "d3"));
    EXPECT_EQ(left_tab().entries[left_tab().cursor].name, "d2");
    EXPECT_GT(left_tab().listing_generation, generation);
    known["d2"] = 10000;
    ui->ticks(2);
    EXPECT_EQ(folders(), to_front(to_front(listed, "d3"), "d2"));
    EXPECT_EQ(left_tab().entries[left_tab().cursor].name, "d2");
    EXPECT_EQ(left_tab().entries[0].name, "..");
    EXPECT_EQ(item(row("d2") + "/size")->text, "9.77 kB");
    // Nothing arrives: the order and the generation stay.
    const auto settled = left_tab().listing_generation;
    ui->ticks(2);
    EXPECT_EQ(left_tab().listing_generation, settled);
    // Shown as icons: not re-sorted.
    const auto before_icons = folders();
    app().config.view_mode = ViewMode::Icons;
    known["sub"] = 1u << 30;
    ui->ticks(2);
    EXPECT_EQ(folders(), before_icons);
}

TEST_F(PaneViews, HeaderAndRowClickInOneFrameFollowTheEntries) {
    // Sorted by name: .., sub, alpha(5), beta(50), gamma(500); a click on alpha and a drag of
    // beta in the frame that also asks for Size descending.
    Tab& tab = left_tab();
    RowEvents ev;
    ev.clicked = index_of(tab, "alpha.txt");
    ev.double_clicked = index_of(tab, "alpha.txt");
    ev.drag_started = index_of(tab, "beta.txt");
    ev.context_action = ContextAction{index_of(tab, "gamma.pdf"), EntryAction::Properties};
    ev.drop_targets = {DropTarget{0, 0, 0, 10, 10}, DropTarget{index_of(tab, "sub"), 0, 20, 10, 10}};
    tab.sort_column = SortColumn::Size;  // the click on Size flips it to Desc
    apply_header_click(tab, SortColumn::Size, false, ev);
    EXPECT_EQ(tab.sort_order, SortOrder::Desc);
    ASSERT_TRUE(ev.clicked);
    EXPECT_EQ(tab.entries[*ev.clicked].name, "alpha.txt");
    EXPECT_EQ(tab.entries[*ev.double_clicked].name, "alpha.txt");
    EXPECT_EQ(tab.entries[*ev.drag_started].name, "beta.txt");
    EXPECT_EQ(tab.entries[ev.context_action.row].name, "gamma.pdf");
    EXPECT_EQ(*ev.clicked, 4u);  // last now
    ASSERT_EQ(ev.drop_targets.size(), 2u);
    EXPECT_EQ(tab.entries[ev.drop_targets[1].row].name, "sub");
    // An entry that vanished with the reload drops its event.
    std::filesystem::remove(left_ / "alpha.txt");
    ev = RowEvents{};
    ev.clicked = index_of(tab, "alpha.txt");
    apply_header_click(tab, SortColumn::Name, false, ev);
    EXPECT_FALSE(ev.clicked.has_value());
}

TEST_F(PaneViews, ScrollRequestCentresTheCursorOnce) {
    const auto big = mkdir("big");
    for (int i = 0; i < 1000; ++i) write_file(big / fmt::format("f{:04}.txt", i), "");
    tab_navigate_to(left_tab(), big, false);
    auto ui = driver(ImVec2(1200, 800));
    ui->ticks(2);
    const std::size_t drawn_at_top = row_texts().size();
    EXPECT_LT(drawn_at_top, 40u);  // only the rows in view (plus one) are built
    left_tab().cursor = 500;
    left_tab().scroll_to_cursor = true;
    ui->tick();
    EXPECT_FALSE(left_tab().scroll_to_cursor);
    const auto* cur = item(row(left_tab().entries[500].name));
    ASSERT_NE(cur, nullptr);
    const auto* first = item("pane_area/pane_left/details/header/sort_header:Name");
    const float body_top = first->rect.y + 22.0f + ImGui::GetStyle().ItemSpacing.y;
    const float body_bottom = 800.0f - 2.0f;
    EXPECT_NEAR(cur->center().y, (body_top + body_bottom) / 2, 14.0f);
    const float centred_y = cur->center().y;
    // Scrolling by hand afterwards is not undone.
    ui->mouse_move(ImVec2(300, 400));
    ui->mouse_wheel(-5);
    ui->ticks(3);
    const auto* later = maybe(row(left_tab().entries[500].name));
    EXPECT_TRUE(later == nullptr || later->center().y < centred_y - 20.0f);
    // A request past the last row centres the last row.
    left_tab().cursor = 5000;
    left_tab().scroll_to_cursor = true;
    ui->tick();
    EXPECT_NE(maybe(row(left_tab().entries.back().name)), nullptr);
}

// The tab's 10,000 rows are made in memory and installed as a listing of its folder would
// be: what is tested is what the view builds of them, and 10,000 files made and removed one
// by one cost half a minute under Wine (a millisecond and more for each).
TEST_F(PaneViews, TenThousandEntriesBuildOnlyTheRowsInView) {
    const auto big = mkdir("many");
    tab_navigate_to(left_tab(), big, false);
    ASSERT_TRUE(test::pump_until_installed(left_tab()));
    Listing rows(big);
    for (int i = 0; i < 10000; ++i) {
        const std::string name = fmt::format("n{:05}", i);
        rows.add(name, name, "", 0, std::nullopt, false, false, false);
    }
    tab_apply_listing(left_tab(), std::move(rows), false);
    ASSERT_EQ(left_tab().entries.size(), 10001u);  // and ".."
    EXPECT_EQ(left_tab().entries[10000].name, "n09999");
    auto ui = driver(ImVec2(1200, 800));
    ui->ticks(2);
    const float pitch = 20.0f + ImGui::GetStyle().ItemSpacing.y;
    const std::size_t fits = static_cast<std::size_t>((800.0f) / pitch) + 2;
    EXPECT_LE(row_texts().size(), fits);
    EXPECT_GE(row_texts().size(), 10u);
}

}  // namespace
}  // namespace tf::views_test
