// Disk usage and folder sizes over a tree whose names are beyond ASCII (accented Latin,
// CJK): the nodes keep the names as text and a node's path leads back to its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disk_usage/disk_tree.h"
#include "disk_usage/disk_usage_scan.h"
#include "disk_usage/folder_sizes.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "util/path_compare.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Builds a small tree with accented and CJK names on disk, then measures it twice: with the plain
// folder walk and with the scan that fills a DiskTree. Both must reach the same total. The nodes
// are then read from the root down, and a list of child positions is turned back into a path that
// must open the original file.
TEST(DiskUsageNames, AccentedAndCjkNamesAreSizedAndTheirPathsLeadBack) {
    test::TempDir t;
    const fs::path root = t.path() / path_from_utf8("Données");
    test::write_file(root / path_from_utf8("日本語") / path_from_utf8("大きい.bin"), std::string(3000, 'x'));
    test::write_file(root / path_from_utf8("日本語") / path_from_utf8("été.txt"), std::string(200, 'y'));
    test::write_file(root / path_from_utf8("ü"), std::string(10, 'z'));
    // 3000 + 200 + 10 bytes; folders add nothing to the sum.
    EXPECT_EQ(folder_size_walk(root), 3210u);

    auto [tx, rx] = make_channel<DiskUsageMessage>();
    std::uint64_t files = 0, bytes = 0;
    // Stays false, so the scan covers the whole tree.
    std::atomic<bool> cancel{false};
    const DiskTree tree = disk_usage_scan(root, tx, files, bytes, cancel);
    EXPECT_EQ(files, 3u);
    EXPECT_EQ(bytes, 3210u);
    const DiskNode& top = tree.root_node();
    EXPECT_EQ(top.size, 3210u);
    EXPECT_EQ(disk_node_display_name(tree, tree.root), path_display(root));
    // Fatal on mismatch, because the lines below index children 0 and 1.
    ASSERT_EQ(top.child_count, 2u);
    // Largest first: the folder, then the small file.
    EXPECT_EQ(disk_node_display_name(tree, tree.child_index(top, 0)), "日本語");
    EXPECT_EQ(disk_node_display_name(tree, tree.child_index(top, 1)), "ü");
    const DiskNode& sub = tree.nodes[tree.child_index(top, 0)];
    ASSERT_EQ(sub.child_count, 2u);
    EXPECT_EQ(disk_node_display_name(tree, tree.child_index(sub, 0)), "大きい.bin");
    EXPECT_EQ(disk_node_display_name(tree, tree.child_index(sub, 1)), "été.txt");
    EXPECT_EQ(name_extension(tree.raw_name(tree.nodes[tree.child_index(sub, 1)])), "txt");

    // Child positions from the root down: 0 is the 3200-byte folder, 1 its smaller file.
    const std::vector<std::uint32_t> at{0, 1};
    const fs::path file = path_from_utf8(disk_node_path(tree, at));
    EXPECT_TRUE(paths_equal(file, root / path_from_utf8("日本語") / path_from_utf8("été.txt"))) << path_display(file);
    EXPECT_EQ(test::read_file(file), std::string(200, 'y'));
    // With no steps to follow, the path is the scanned root itself.
    const std::vector<std::uint32_t> none;
    EXPECT_TRUE(paths_equal(path_from_utf8(disk_node_path(tree, none)), root));
}

}  // namespace
}  // namespace tf
