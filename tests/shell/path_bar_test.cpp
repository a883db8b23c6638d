// The path bar in the real UI step, headless: a real folder typed inside an archive opens,
// as from a local tab.
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include "app/actions/enter_archive.h"
#include "shell/shell_fixture.h"
#include "support/archive_make.h"
#include "support/archive_wait.h"
#include "ui/key_events.h"

namespace tf {
namespace {

class PathBar : public shell_test::ShellTest {
protected:
    Tab& left_tab() { return active_tab(app().pane(PaneSide::Left)); }
    // Ctrl+L, the whole field replaced by `text`, Enter.
    void type_path(const std::string& text) {
        ui().key_press(GLFW_KEY_L, kModCtrl, "l");
        ui().ticks(2);
        ASSERT_TRUE(text_field_has_keyboard());
        ui().key_press(GLFW_KEY_A, kModCtrl, "a");
        ui().tick();
        ui().type_text(text);
        ui().tick();
        ui().key_press(GLFW_KEY_ENTER);
        ui().ticks(2);
    }
};

TEST_F(PathBar, ARealFolderTypedInsideAnArchiveOpens) {
    test::make_zip(left_ / "tree.zip", {{"docs/", ""}, {"docs/a.txt", "a"}});
    std::filesystem::create_directories(right_ / "target");
    start();
    ASSERT_TRUE(enter_archive(app(), PaneSide::Left, left_ / "tree.zip"));
    ASSERT_TRUE(test::wait_archive_work(app()));
    ui().ticks(2);
    ASSERT_TRUE(left_tab().archive.has_value());
    type_path((right_ / "target").string());
    ASSERT_TRUE(test::pump_until_installed(app().panes));
    ui().ticks(2);
    EXPECT_FALSE(left_tab().archive.has_value()) << "the tab stayed in the archive";
    EXPECT_EQ(left_tab().path, right_ / "target");
    EXPECT_EQ(left_tab().path_text, (right_ / "target").string());
    EXPECT_FALSE(app().dialog.has_value());
    // Back has nothing to go back to inside the archive left behind.
    EXPECT_TRUE(left_tab().back.empty());
}

}  // namespace
}  // namespace tf
