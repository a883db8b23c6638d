// Folder sizes and the disk-usage scan over symbolic links to folders, which only Linux
// makes here (MinGW's file-system library has no symbolic links, and Wine's
// CreateSymbolicLinkW reports a link made without making it): a link is a leaf of its own
// and the folder it leads to is never summed through it.
#include <gtest/gtest.h>

#include <filesystem>

#include "disk_usage/disk_usage_scan.h"
#include "disk_usage/folder_sizes.h"
#include "disk_usage_test_support.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::write;

TEST(FolderSizes, AFileAndALinkToABigFolderCountTheFileAlone) {
    test::TempDir t;
    const fs::path root = t / "root";
    write(root / "f", 1000);
    write(t / "big" / "huge", 50000);
    fs::create_directory_symlink(t / "big", root / "link");
    EXPECT_EQ(folder_size_walk(root), 1000u);
}

TEST(DiskUsageScan, ALinkToAFolderIsALeafOfSizeZero) {
    test::TempDir t;
    write(t / "dir/inner/file.txt", 100);
    fs::create_directory_symlink("dir", t / "dirlink");
    const test::ScanRun r = test::scan(t.path());
    const DiskNode& root = r.tree.root_node();
    EXPECT_EQ(root.size, 100u);
    bool found = false;
    for (const DiskNode& n : r.tree.children(root)) {
        if (r.tree.raw_name(n) != "dirlink") continue;
        found = true;
        EXPECT_FALSE(n.is_dir);
        EXPECT_EQ(n.size, 0u);
        EXPECT_EQ(n.child_count, 0u);
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tf
