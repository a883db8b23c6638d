// Reloading and installing remote listings, through a folder standing in for the server:
// paths below the location's root, errors, the order of rows without a time, and the
// listings run in the background one at a time per tab.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "pane/listing.h"
#include "pane/navigation.h"
#include "pane/tab.h"
#include "pane_test_support.h"
#include "remote/remote_tab.h"
#include "support/remote_listing_wait.h"

namespace tf {
namespace {

using test::names_of;
using test::TempDir;
using V = std::vector<std::string>;

TEST(RemoteListing, ListsThroughTheConnectionWithoutParentAtRoot) {
    TempDir server;
    std::filesystem::create_directory(server / "docs");
    test::write_file(server / "docs" / "a.TXT", "hello");
    test::write_file(server / "z.bin", "12");
    auto fs = std::make_unique<test::FolderRemoteFs>(server.path());
    auto* raw = fs.get();
    Tab tab = test::remote_tab(std::move(fs), "/");
    tab_reload_listing(tab, false);
    ASSERT_TRUE(test::wait_remote_listing(tab));
    EXPECT_EQ(raw->listed, (V{"/"}));
    EXPECT_EQ(names_of(tab), (V{"docs", "z.bin"}));
    EXPECT_EQ(tab.entries[0].size, 4096u);  // the server's folder size is kept
    EXPECT_EQ(tab.entries[0].path().string(), "\\REMOTE\\sftp\\files.example_2222\\docs");
    EXPECT_EQ(tab.path_text, "sftp://ann@files.example:2222/");

    tab_navigate_to(tab, tab.entries[0].path(), false);
    ASSERT_TRUE(test::wait_remote_listing(tab));
    EXPECT_EQ(raw->listed.back(), "/docs");
    EXPECT_EQ(names_of(tab), (V{"..", "a.TXT"}));
    EXPECT_EQ(tab.entries[1].extension, "txt");
    EXPECT_EQ(tab.entries[1].size, 5u);
    EXPECT_TRUE(tab.entries[1].modified.has_value());
    EXPECT_EQ(tab.path_text, "sftp://ann@files.example:2222/docs");
}

TEST(RemoteListing, RootPathOfTheLocationPrefixesTheServerPath) {
    TempDir server;
    std::filesystem::create_directories(server / "srv" / "data" / "x");
    auto fs = std::make_unique<test::FolderRemoteFs>(server.path());
    auto* raw = fs.get();
    Tab tab = test::remote_tab(std::move(fs), "/srv/data//");
    tab_reload_listing(tab, false);
    ASSERT_TRUE(test::wait_remote_listing(tab));
    EXPECT_EQ(raw->listed.back(), "/srv/data");
    EXPECT_EQ(names_of(tab), (V{"x"}));
}

TEST(RemoteListing, ErrorKeepsConnectionTextAndParentBelowRoot) {
    TempDir server;
    std::filesystem::create_directory(server / "docs");
    auto fs = std::make_unique<test::FolderRemoteFs>(server.path());
    auto* raw = fs.get();
    Tab tab = test::remote_tab(std::move(fs));
    tab_reload_listing(tab, false);
    ASSERT_TRUE(test::wait_remote_listing(tab));
    raw->fail_with = "Connexion perdue";
    tab_reload_listing(tab, false);
    ASSERT_TRUE(test::wait_remote_listing(tab));
    EXPECT_TRUE(tab.entries.empty());
    EXPECT_EQ(tab.listing_error, "Connexion perdue");
    EXPECT_TRUE(tab.remote.has_value());

    raw->fail_with.reset();
    tab_navigate_to(tab, path_join(tab.path, "docs"), false);
    ASSERT_TRUE(test::wait_remote_listing(tab));
    raw->fail_with = "550 gone";
    tab_reload_listing(tab, false);
    ASSERT_TRUE(test::wait_remote_listing(tab));
    EXPECT_EQ(names_of(tab), (V{".."}));
    EXPECT_EQ(tab.listing_error, "550 gone");
    raw->fail_with.reset();
    tab_reload_listing(tab, false);
    ASSERT_TRUE(test::wait_remote_listing(tab));
    EXPECT_FALSE(tab.listing_error);
}

TEST(RemoteListing, ModifiedOrderPutsRowsWithoutTimeFirstThenLast) {
    struct NoTimes : test::FolderRemoteFs {
        using FolderRemoteFs::FolderRemoteFs;
        Result<std::vector<RemoteEntry>> list_dir(const std::string&) override {
            return std::vector<RemoteEntry>{
                {"late", 1, 300, false}, {"none", 1, std::nullopt, false}, {"early", 1, 100, false}};
        }
    };
    Tab tab = test::remote_tab(std::make_unique<NoTimes>("/"));
    tab.sort_column = SortColumn::Modified;
    tab_reload_listing(tab, false);
    ASSERT_TRUE(test::wait_remote_listing(tab));
    EXPECT_EQ(names_of(tab), (V{"none", "early", "late"}));
    tab.sort_order = SortOrder::Desc;
    tab_reload_listing(tab, false);
    ASSERT_TRUE(test::wait_remote_listing(tab));
    EXPECT_EQ(names_of(tab), (V{"late", "early", "none"}));
}

// The GUI thread never waits on the server: the reload returns while the listing is held
// at the gate; the tab shows the new folder at once with its parent row only, and the rows
// arrive with the listing.
TEST(RemoteBackgroundListing, ReloadReturnsAtOnceAndTheRowsArriveLater) {
    TempDir server;
    std::filesystem::create_directory(server / "docs");
    test::write_file(server / "docs" / "a.txt", "hello");
    auto fs = std::make_unique<test::GatedRemoteFs>(server.path());
    auto* gate = fs.get();
    Tab tab = test::remote_tab(std::move(fs));
    const auto docs = path_join(tab.path, "docs");
    tab_navigate_to(tab, docs, false);
    ASSERT_TRUE(gate->wait_arrived(1));
    EXPECT_TRUE(tab_remote_listing_pending(tab));
    EXPECT_FALSE(tab_take_remote_listing(tab));
    EXPECT_EQ(names_of(tab), (V{".."}));
    EXPECT_FALSE(tab.listing_error);
    EXPECT_EQ(tab.path_text, "sftp://ann@files.example:2222/docs");
    gate->open();
    ASSERT_TRUE(test::wait_remote_listing(tab));
    EXPECT_EQ(names_of(tab), (V{"..", "a.txt"}));
    EXPECT_EQ(gate->listed, (V{"/docs"}));
}

// One listing at a time per tab: reloads asked for while one runs give one more listing
// after it (a change made meanwhile shows), and a result for a folder the tab left is
// never installed there.
TEST(RemoteBackgroundListing, OneAtATimeRelistsAfterAndDropsResultsOfAFolderLeft) {
    TempDir server;
    std::filesystem::create_directories(server / "docs");
    std::filesystem::create_directories(server / "other");
    test::write_file(server / "other" / "o.txt", "o");
    auto fs = std::make_unique<test::GatedRemoteFs>(server.path());
    auto* gate = fs.get();
    Tab tab = test::remote_tab(std::move(fs));
    tab_reload_listing(tab, false);
    ASSERT_TRUE(gate->wait_arrived(1));
    test::write_file(server / "late.txt", "made while the first listing ran");
    tab_reload_listing(tab, false);
    tab_reload_listing(tab, false);
    gate->open();
    ASSERT_TRUE(test::wait_remote_listing(tab));
    EXPECT_EQ(gate->listed, (V{"/", "/"}));
    EXPECT_EQ(gate->max_running, 1);
    EXPECT_EQ(names_of(tab), (V{"docs", "other", "late.txt"}));

    // Left for "docs" then "other" while "docs" is listed: only "other" is installed.
    auto gate2_fs = std::make_unique<test::GatedRemoteFs>(server.path());
    auto* gate2 = gate2_fs.get();
    tab.remote->connection = share_connection(std::move(gate2_fs));
    tab_navigate_to(tab, path_join(tab.path, "docs"), false);
    ASSERT_TRUE(gate2->wait_arrived(1));
    tab_go_parent(tab, false);
    tab_navigate_to(tab, path_join(tab.path, "other"), false);
    EXPECT_EQ(names_of(tab), (V{".."}));
    gate2->open();
    ASSERT_TRUE(test::wait_remote_listing(tab));
    EXPECT_EQ(gate2->listed.front(), "/docs");
    EXPECT_EQ(gate2->listed.back(), "/other");
    EXPECT_EQ(names_of(tab), (V{"..", "o.txt"}));
    EXPECT_EQ(gate2->max_running, 1);
}

// A failed listing shows the server's text; a tab without a connection says so at once;
// a tab closed while its listing runs lets the worker finish and the connection close.
TEST(RemoteBackgroundListing, ErrorsAndATabClosedMidListing) {
    TempDir server;
    auto fs = std::make_unique<test::FolderRemoteFs>(server.path());
    fs->fail_with = "HTTP 403 Forbidden";
    Tab tab = test::remote_tab(std::move(fs));
    tab_reload_listing(tab, false);
    ASSERT_TRUE(test::wait_remote_listing(tab));
    EXPECT_EQ(tab.listing_error, "HTTP 403 Forbidden");

    Tab bare = test::remote_tab(nullptr);
    tab_reload_listing(bare, false);
    EXPECT_FALSE(tab_remote_listing_pending(bare));
    EXPECT_TRUE(bare.listing_error.has_value());

    auto gated = std::make_unique<test::GatedRemoteFs>(server.path());
    auto* gate = gated.get();
    std::weak_ptr<RemoteConnection> watch;
    {
        Tab closing = test::remote_tab(std::move(gated));
        watch = closing.remote->connection;
        tab_reload_listing(closing, false);
        ASSERT_TRUE(gate->wait_arrived(1));
    }
    EXPECT_FALSE(watch.expired());  // the worker still holds it
    gate->open();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!watch.expired() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    EXPECT_TRUE(watch.expired());
}

TEST(RemoteLocationText, JoinAndUrl) {
    RemoteLocation loc;
    loc.host = "h";
    loc.port = 22;
    loc.root_path = "/a/";
    loc.protocol = RemoteProtocol::Sftp;
    const auto root = remote_virtual_root(loc);
    EXPECT_EQ(root.string(), "\\REMOTE\\sftp\\h_22");
    EXPECT_EQ(remote_join_path(loc.root_path, root, "\\REMOTE\\sftp\\h_22\\b\\c"), "/a/b/c");
    EXPECT_EQ(remote_join_path("/", root, root), "/");
    EXPECT_EQ(remote_join_path("", root, root), "/");
    EXPECT_EQ(remote_join_path("/home/u/", root, root), "/home/u");
    EXPECT_EQ(remote_join_path("/srv//", root, "/elsewhere"), "/srv");
    EXPECT_EQ(remote_url_text(loc, root, root), "sftp://@h:22/a");
    loc.protocol = RemoteProtocol::WebDav;
    loc.insecure_http = true;
    EXPECT_EQ(remote_url_text(loc, root, root).substr(0, 7), "http://");
    loc.insecure_http = false;
    EXPECT_EQ(remote_url_text(loc, root, root).substr(0, 8), "https://");
    loc.protocol = RemoteProtocol::Ftp;
    EXPECT_EQ(remote_url_text(loc, root, root).substr(0, 6), "ftp://");
}

}  // namespace
}  // namespace tf
