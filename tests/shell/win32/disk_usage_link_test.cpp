// Ctrl+Shift+D from a folder reached through a link to another drive analyses the drive
// shown, not the one the link leads to.
#include <gtest/gtest.h>

#include "app/app.h"
#include "pane/navigation.h"
#include "platform/file_ops.h"
#include "shell/shell_commands.h"
#include "shell/shell_fixture.h"

namespace tf::shell_test {
namespace {

// Under Wine 8 the link cannot be made: CreateSymbolicLinkW (platform::make_symlink)
// leaves nothing at the link's path ("the system did not make the link").
TEST_F(ShellTest, WindowsOnly_DiskUsageOfALinkedFolderCoversTheShownDrive) {
    App& app = start(config());
    // A link on the temporary folder's drive to the root of another drive.
    const std::string shown_drive = left_.root_name().string();
    const std::string other = shown_drive == "Z:" ? "C:\\" : "Z:\\";
    const std::filesystem::path link = left_ / "elsewhere";
    const auto made = platform::make_symlink(other, link);
    ASSERT_TRUE(made) << made.error().text;
    tab_navigate_to(active_tab(app.active_pane()), link, false);
    std::filesystem::path analysed;
    app.pane_views.hooks.spawn_disk_usage_scan = [&](App&, const std::filesystem::path& p) { analysed = p; };
    start_disk_usage(app);
    EXPECT_EQ(analysed, std::filesystem::path(shown_drive + "\\"));
}

}  // namespace
}  // namespace tf::shell_test
