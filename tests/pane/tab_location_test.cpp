// What a tab shows, asked of its location: what each kind allows, where its navigation
// stops, its local copies, and the slots that hold another subsystem's part of a tab.
#include "pane/tab_location.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "archive/archive_tab.h"
#include "pane/pane_test_support.h"
#include "pane/tab.h"
#include "remote/remote_tab.h"
#include "support/language_guard.h"

namespace tf {
namespace {

Tab local_tab(std::filesystem::path path) {
    Tab tab;
    tab.path = std::move(path);
    return tab;
}

Tab archive_tab() {
    Tab tab;
    tab.archive = ArchiveTabState{"/home/ann/dl/photos.zip", archive_virtual_root(2), {}};
    tab.path = archive_virtual_root(2);
    return tab;
}

bool same(const LocationAllows& a, const LocationAllows& b) {
    return a.write == b.write && a.rename == b.rename && a.remove == b.remove && a.trash == b.trash &&
           a.copy_in == b.copy_in && a.copy_out == b.copy_out && a.local_paths == b.local_paths;
}

TEST(TabLocation, EachKindAllowsWhatItsTabsDo) {
    struct Case {
        const char* what;
        Tab tab;
        LocationAllows allows;
        std::string_view icon;
    };
    std::vector<Case> cases;
    cases.push_back({"local folder", local_tab("/home/ann"), {true, true, true, true, true, true, true}, "folder"});
    // Deletions on a server are final; its paths never reach a local file call.
    cases.push_back({"remote folder",
                     test::remote_tab(std::make_unique<test::FolderRemoteFs>("/")),
                     {true, true, true, false, true, true, false},
                     "globe"});
    // Browsed read-only: only copies out.
    cases.push_back({"archive", archive_tab(), {false, false, false, false, false, true, false}, "file-archive"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TabLocation& where = c.tab.location();
        EXPECT_TRUE(same(where.allows(), c.allows));
        EXPECT_EQ(where.caption_icon(), c.icon);
        EXPECT_EQ(c.tab.is_local(), where.allows().local_paths);
    }
}

TEST(TabLocation, NavigationStaysInsideTheLocationUntilItsExit) {
    const Tab local = local_tab("/home/ann");
    EXPECT_TRUE(local.location().holds(local, "\\ARCHIVE\\2"));
    EXPECT_FALSE(local.location().exit_folder(local));

    Tab archive = archive_tab();
    const TabLocation& inside = archive.location();
    EXPECT_TRUE(inside.holds(archive, "\\ARCHIVE\\2\\2019"));
    EXPECT_FALSE(inside.holds(archive, "\\ARCHIVE"));
    EXPECT_FALSE(inside.holds(archive, "/home/ann/dl"));
    EXPECT_EQ(inside.exit_folder(archive), std::filesystem::path("/home/ann/dl"));
    archive.path = "\\ARCHIVE\\2\\2019";
    EXPECT_FALSE(inside.exit_folder(archive));  // below the root the parent step stays inside

    const Tab remote = test::remote_tab(std::make_unique<test::FolderRemoteFs>("/"));
    EXPECT_TRUE(remote.location().holds(remote, path_join(remote.path, "docs")));
    EXPECT_FALSE(remote.location().holds(remote, "/home/ann"));
    EXPECT_FALSE(remote.location().exit_folder(remote));  // the server's root is the end
}

TEST(TabLocation, ALocalCopyIsTheFileItselfOrRefusesAnUnsafeName) {
    test::LanguageGuard english{1};
    const Tab local = local_tab("/home/ann");
    const LocalCopy mine = local.location().local_copy(local, "/home/ann/a.txt", "tarnwickfiler_open");
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(mine));
    EXPECT_EQ(std::get<std::filesystem::path>(mine), std::filesystem::path("/home/ann/a.txt"));

    // A member's name becomes a local file name only once checked.
    const Tab archive = archive_tab();
    const LocalCopy refused = archive.location().local_copy(archive, "\\ARCHIVE\\2\\..", "tarnwickfiler_open");
    ASSERT_TRUE(std::holds_alternative<LocationAlert>(refused));
    EXPECT_EQ(std::get<LocationAlert>(refused).title, "Cannot write temporary file");
    EXPECT_TRUE(std::get<LocationAlert>(refused).text.starts_with("file name refused:"));
}

TEST(TabSlot, ATabKeepsWhatItHoldsWhereverItMovesAndLeavesItAsAWhole) {
    std::vector<Tab> tabs;
    tabs.push_back(archive_tab());
    tabs.push_back(local_tab("/home/ann"));
    tabs.insert(tabs.begin(), test::remote_tab(std::make_unique<test::FolderRemoteFs>("/")));  // moves the others
    ASSERT_TRUE(tabs[1].archive);
    EXPECT_EQ(tabs[1].archive->archive_path, std::filesystem::path("/home/ann/dl/photos.zip"));
    EXPECT_EQ(&tabs[1].location(), &ArchiveTabState::tab_location());
    EXPECT_EQ(&tabs[0].location(), &RemoteTabState::tab_location());
    EXPECT_EQ(&tabs[2].location(), &local_folder_location());

    Tab moved = std::move(tabs[1]);
    EXPECT_FALSE(tabs[1].archive);  // the slot moved out is empty and shows a local folder
    EXPECT_EQ(&tabs[1].location(), &local_folder_location());
    EXPECT_EQ(&moved.location(), &ArchiveTabState::tab_location());

    // A new part takes the place of the old one; dropping it leaves a local folder.
    moved.archive = ArchiveTabState{"/tmp/other.7z", archive_virtual_root(3), {}};
    EXPECT_EQ(moved.archive->archive_path, std::filesystem::path("/tmp/other.7z"));
    moved.leave_location();
    EXPECT_FALSE(moved.archive);
    EXPECT_FALSE(moved.remote);
    EXPECT_EQ(&moved.location(), &local_folder_location());

    // A part that shows nothing of its own leaves the tab what it was.
    Tab entering = local_tab("/home/ann");
    entering.entering_archive = ArchiveEntering{};
    EXPECT_TRUE(entering.entering_archive);
    EXPECT_EQ(entering.entering_archive.location(), nullptr);
    EXPECT_EQ(&entering.location(), &local_folder_location());
}

}  // namespace
}  // namespace tf
