// The icon grids at 1024 x 700 in the whole UI step: End, Home and Page Down move the
// cursor, and the grid scrolls it into view as the details table does.
#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pane/tab.h"
#include "shell/shell_fixture.h"
#include "support/files.h"
#include "views/view_grid.h"

namespace tf {
namespace {

class GridScroll : public shell_test::ShellTest {
protected:
    const Tab& left() { return active_tab(app().pane(PaneSide::Left)); }
    // The cell of the cursor's entry in the left grid, when it was drawn.
    const ui::ProbeItem* cursor_cell() {
        const Tab& t = left();
        return maybe(fmt::format("pane_area/pane_left/grid/cell:{}", t.entries[t.cursor].name));
    }
};

TEST_F(GridScroll, EndHomeAndPageDownBringTheCursorsCellIntoView) {
    for (int i = 0; i < 400; ++i) test::write_file(left_ / fmt::format("f{:03}.txt", i), "");
    test::UiDriver::Options o;
    o.display_size = ImVec2(1024, 700);
    for (const ViewMode mode : {ViewMode::Icons, ViewMode::LargeIcons}) {
        SCOPED_TRACE(mode == ViewMode::Icons ? "Icons" : "Large icons");
        AppConfig c = config();
        c.view_mode = mode;
        app_.reset();
        ui_.reset();
        start(c, o);
        ui().ticks(3);
        const float cell_h = mode == ViewMode::Icons ? kIconsGrid.cell_h : kLargeIconsGrid.cell_h;
        auto expect_whole_in_view = [&](const char* key) {
            SCOPED_TRACE(key);
            ui().ticks(2);
            const ui::ProbeItem* cell = cursor_cell();
            ASSERT_NE(cell, nullptr) << "the cursor's cell is not drawn";
            EXPECT_TRUE(cell->visible);
            EXPECT_FLOAT_EQ(cell->rect.w, cell_h) << "the cell is cut";
            EXPECT_LE(cell->rect.y + cell->rect.w, 700.0f);
        };
        ui().key_press(GLFW_KEY_END);
        expect_whole_in_view("End");
        EXPECT_EQ(left().cursor, left().entries.size() - 1);
        ui().key_press(GLFW_KEY_HOME);
        expect_whole_in_view("Home");
        EXPECT_EQ(left().cursor, 0u);
        for (int i = 0; i < 12; ++i) {
            ui().key_press(GLFW_KEY_PAGE_DOWN);
            ui().tick();
        }
        expect_whole_in_view("Page Down");
        EXPECT_EQ(left().cursor, 180u);
    }
}

}  // namespace
}  // namespace tf
