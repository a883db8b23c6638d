// Remote tabs in the pane model, served by a local folder standing in for the server: they
// never leave their virtual root, recent folders pass them over, a duplicate is a local tab
// whose listing fails, and their captions beside those of local and archive tabs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "archive/archive_index.h"
#include "navigation_fixture.h"
#include "pane/listing.h"
#include "pane/navigation.h"
#include "pane/tab.h"
#include "pane_test_support.h"
#include "util/path_compare.h"

namespace tf {
namespace {

using test::TempDir;

TEST_F(Nav, RemoteTabCannotLeaveItsVirtualRoot) {
    TempDir server;
    std::filesystem::create_directory(server / "docs");
    Tab r = test::remote_tab(std::make_unique<test::FolderRemoteFs>(server.path()));
    tab_reload_listing(r, false);
    // A copy, so it still names the virtual root after the navigation below changes r.path.
    const auto root = r.path;
    tab_go_parent(r, false);
    EXPECT_EQ(r.path, root);
    tab_navigate_to(r, dir.path(), false);  // a local path: ignored
    EXPECT_EQ(r.path, root);
    EXPECT_TRUE(r.back.empty());
    // Path and history change at the call itself, so nothing here waits for the listing that runs
    // in the background.
    tab_navigate_to(r, path_join(root, "docs"), false);
    EXPECT_EQ(r.back.size(), 1u);
    tab_go_parent(r, false);
    EXPECT_TRUE(paths_equal(r.path, root));
    // Entering docs recorded the root and going up recorded docs. The two refused moves before
    // them added nothing.
    EXPECT_EQ(r.back.size(), 2u);
}

TEST(RecentFolders, SkipsRemoteAndArchiveTabsAndStopsAtEight) {
    TempDir dir;
    // The folder both panes show is the parent of the d folders, so leaving out active folders
    // removes none of them.
    Pane left = new_pane(dir.path(), false);
    for (int i = 0; i < 12; ++i) {
        std::filesystem::create_directory(dir / ("d" + std::to_string(i)));
        left.tabs[0].back.push_back(dir / ("d" + std::to_string(i)));
    }
    Pane right = new_pane(dir.path(), false);
    right.tabs.push_back(test::remote_tab(std::make_unique<test::FolderRemoteFs>(dir.path())));
    right.tabs[1].back.push_back(dir / "d0");
    auto rec = recent_folders(left, right);
    ASSERT_EQ(rec.size(), 8u);
    // The history is read from its end, so d11 comes first and the eighth entry is d4; d3 down to
    // d0 fall past the limit.
    EXPECT_EQ(rec[0], dir / "d11");
    EXPECT_EQ(rec[7], dir / "d4");
}

TEST(DuplicateTab, RemoteOrArchiveTabGivesLocalTabWhoseListingFails) {
    TempDir dir;
    Pane p;
    p.tabs.push_back(test::remote_tab(std::make_unique<test::FolderRemoteFs>(dir.path())));
    tab_reload_listing(p.tabs[0], false);
    duplicate_active_tab(p, false);
    // Taken after the duplication, because adding a tab may move the others and leave an earlier
    // reference dangling.
    const Tab& c = p.tabs[1];
    EXPECT_TRUE(c.is_local());
    // The copy keeps the virtual path but not the connection, so the path is looked up on the
    // local disk, where it does not exist.
    EXPECT_EQ(c.path.string(), "\\REMOTE\\sftp\\files.example_2222");
    EXPECT_EQ(c.listing_error, "No such file or directory (os error 2)");
}

TEST(TabTitle, LocalRemoteArchive) {
    Tab local;
    local.path = "/home/ann";
    EXPECT_EQ(tab_title(local), "ann");
    local.path = "/";
    EXPECT_EQ(tab_title(local), "/");
    // The byte FF can't occur in UTF-8, so the caption shows the replacement character U+FFFD,
    // whose three bytes are expected below.
    local.path = std::string("/data/bad\xFF");
    EXPECT_EQ(tab_title(local), "bad\xEF\xBF\xBD");

    Tab remote = test::remote_tab(std::make_unique<test::FolderRemoteFs>("/"));
    EXPECT_EQ(tab_title(remote), "SFTP files.example_2222");
    remote.path = path_join(remote.path, "docs");
    EXPECT_EQ(tab_title(remote), "SFTP docs");
    // The label follows the location's protocol, not the path, which still contains "sftp" here.
    remote.remote->location.protocol = RemoteProtocol::WebDav;
    EXPECT_EQ(tab_title(remote), "WebDAV docs");
    remote.remote->location.protocol = RemoteProtocol::Ftp;
    remote.path = "\\";
    EXPECT_EQ(tab_title(remote), "FTP files.example");  // no last component: the host

    Tab arch;
    arch.archive = ArchiveTabState{"/home/ann/dl/photos.zip", archive_virtual_root(2), {}};
    // At the virtual root the last component is only the archive's number, so the caption is the
    // archive's file name. Deeper down it is the folder's name.
    arch.path = arch.archive->virtual_root;
    EXPECT_EQ(tab_title(arch), "photos.zip");
    arch.path = "\\ARCHIVE\\2\\2019\\summer";
    EXPECT_EQ(tab_title(arch), "summer");
}

}  // namespace
}  // namespace tf
