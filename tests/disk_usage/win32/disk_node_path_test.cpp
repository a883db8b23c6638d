// A node's path on a system of drives: the root's path joined with the names by '\',
// from a drive root, a drive folder or a share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_usage/disk_tree.h"

namespace tf {
namespace {

// A root named `root` holding folder "a" holding file "b.txt".
DiskTree chain(const std::string& root) {
    DiskTree t;
    t.names = "b.txt" + std::string("a") + root;
    t.nodes.push_back(DiskNode{.size = 5, .name_offset = 0, .name_length = 5});
    t.nodes.push_back(
        DiskNode{.size = 5, .name_offset = 5, .name_length = 1, .first_child = 0, .child_count = 1, .is_dir = true});
    t.nodes.push_back(DiskNode{.size = 5,
                               .name_offset = 6,
                               .name_length = static_cast<std::uint32_t>(root.size()),
                               .first_child = 1,
                               .child_count = 1,
                               .is_dir = true});
    t.root = 2;
    return t;
}

TEST(DiskNodePath, NamesJoinTheRootWithBackslashes) {
    struct Case {
        const char* root;
        const char* file;
    } cases[] = {
        {"C:\\", "C:\\a\\b.txt"},
        {"C:\\data", "C:\\data\\a\\b.txt"},
        {"C:/data/", "C:/data/a\\b.txt"},
        {"\\\\server\\share", "\\\\server\\share\\a\\b.txt"},
    };
    for (const Case& c : cases) {
        const DiskTree t = chain(c.root);
        EXPECT_EQ(disk_node_path(t, std::vector<std::uint32_t>{0, 0}), c.file) << c.root;
        EXPECT_EQ(disk_node_path(t, std::vector<std::uint32_t>{}), c.root);
    }
}

}  // namespace
}  // namespace tf
