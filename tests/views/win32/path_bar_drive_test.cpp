// The path bar's Windows forms: a drive letter alone opens that drive's root, and a path
// from the root stays on the tab's own drive.
#include <gtest/gtest.h>

#include "pane/navigation.h"
#include "views/view_path_bar.h"
#include "views/views_support.h"

namespace tf::views_test {
namespace {

class PathBarDrives : public ViewsTest {
protected:
    void SetUp() override {
        ViewsTest::SetUp();
        folder_ = mkdir("here");
        make_app(folder_, folder_);
    }
    std::filesystem::path folder_;
};

TEST_F(PathBarDrives, ADriveLetterOpensItsRootAndARootedPathStaysOnTheDrive) {
    const std::string drive = folder_.root_name().string();  // "C:"
    ASSERT_EQ(drive.size(), 2u);
    PathBarSlots slots;
    left_tab().path_text = drive;
    path_bar_submit(left_tab(), false, slots);
    EXPECT_FALSE(slots.path_alert.has_value());
    EXPECT_EQ(left_tab().path, std::filesystem::path(drive + "\\"));
    EXPECT_EQ(left_tab().path_text, drive + "\\");

    // From the drive's root, the folder's own path without its drive.
    tab_navigate_to(left_tab(), folder_, false);
    left_tab().path_text = folder_.relative_path().parent_path().string().insert(0, "\\");
    path_bar_submit(left_tab(), false, slots);
    EXPECT_FALSE(slots.path_alert.has_value());
    EXPECT_EQ(left_tab().path, folder_.parent_path());
}

}  // namespace
}  // namespace tf::views_test
