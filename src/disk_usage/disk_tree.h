#pragma once
// The result of a disk-usage scan: one tree of sizes kept in two flat arrays, the nodes and
// the bytes of their names, so that a drive of millions of files costs some tens of bytes
// per file. Paths are not stored; a node's path is rebuilt from its index path.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

struct DiskNode {
    std::uint64_t size = 0;         // a leaf's own size; a folder's sum of its children
    std::uint64_t name_offset = 0;  // into DiskTree::names
    std::uint32_t name_length = 0;
    std::uint32_t first_child = 0;  // children are nodes[first_child, first_child + child_count)
    std::uint32_t child_count = 0;  // in order, largest first
    bool is_dir = false;            // a folder that was entered (also one that could not be listed)
};

struct DiskTree {
    std::vector<DiskNode> nodes;  // every node once; children before their folder
    std::string names;            // raw name bytes; the root's name is its whole path
    std::uint32_t root = 0;

    const DiskNode& root_node() const { return nodes[root]; }
    std::span<const DiskNode> children(const DiskNode& n) const {
        return std::span<const DiskNode>(nodes).subspan(n.first_child, n.child_count);
    }
    std::uint32_t child_index(const DiskNode& n, std::uint32_t i) const { return n.first_child + i; }
    std::string_view raw_name(const DiskNode& n) const {
        return std::string_view(names).substr(n.name_offset, n.name_length);
    }
    // The number of nodes, the root included.
    std::uint64_t node_count() const { return nodes.size(); }
};

// The node that a list of child indices selects from the root; nullopt when an index does
// not exist.
std::optional<std::uint32_t> disk_node_at(const DiskTree& tree, std::span<const std::uint32_t> index_path);

// The name shown for a node: the whole path for the root, the name as text otherwise.
std::string disk_node_display_name(const DiskTree& tree, std::uint32_t node);

// The full path of the node an index path selects (raw bytes): the root's path joined with
// the names along the way.
std::string disk_node_path(const DiskTree& tree, std::span<const std::uint32_t> index_path);

// The lower-cased extension of a name: the text after its last full stop; none when the
// name has no full stop, when its only one is its first character, when it ends in a full
// stop, or for "..".
std::optional<std::string> name_extension(std::string_view raw_name);

}  // namespace tf
