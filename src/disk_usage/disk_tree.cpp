/*
 * Finds nodes of a finished tree and turns them into text. An index path is followed from the
 * root, each number choosing a child of the node reached so far, and names are cut out of the
 * shared byte string. Both functions that take an index path check for an empty tree and for an
 * index out of range.
 */
#include "disk_usage/disk_tree.h"

#include "util/lossy_utf8.h"
#include "util/path_compare.h"
#include "util/text_case.h"

namespace tf {
namespace {

// The local separator: '\\' on a system of drives (where '/' separates too), else '/'.
constexpr char kSeparator = kLocalPathSyntax == PathSyntax::Drive ? '\\' : '/';
bool is_separator(char c) { return c == '/' || c == kSeparator; }

}  // namespace

std::optional<std::uint32_t> disk_node_at(const DiskTree& tree, std::span<const std::uint32_t> index_path) {
    if (tree.nodes.empty()) return std::nullopt;
    std::uint32_t at = tree.root;
    for (const std::uint32_t i : index_path) {
        const DiskNode& n = tree.nodes[at];
        if (i >= n.child_count) return std::nullopt;
        at = n.first_child + i;
    }
    return at;
}

std::string disk_node_display_name(const DiskTree& tree, std::uint32_t node) {
    return lossy_utf8(tree.raw_name(tree.nodes[node]));
}

std::string disk_node_path(const DiskTree& tree, std::span<const std::uint32_t> index_path) {
    if (tree.nodes.empty()) return {};
    std::string out(tree.raw_name(tree.root_node()));
    std::uint32_t at = tree.root;
    for (const std::uint32_t i : index_path) {
        const DiskNode& n = tree.nodes[at];
        // An index out of range ends the path at the last node reached, whereas disk_node_at gives
        // nullopt.
        if (i >= n.child_count) break;
        at = n.first_child + i;
        // A root such as "/" already ends in a separator, so "usr" gives "/usr" and not "//usr".
        if (out.empty() || !is_separator(out.back())) out += kSeparator;
        out += tree.raw_name(tree.nodes[at]);
    }
    return out;
}

std::optional<std::string> name_extension(std::string_view raw_name) {
    if (raw_name == "..") return std::nullopt;
    const auto dot = raw_name.rfind('.');
    // "a.tar.GZ" gives "gz"; ".profile", "name." and "Makefile" give none.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == raw_name.size()) return std::nullopt;
    return to_lower_full(lossy_utf8(raw_name.substr(dot + 1)));
}

}  // namespace tf
