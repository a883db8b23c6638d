#pragma once
// The squarified treemap of a disk-usage node: rectangles whose areas follow the sizes,
// folders holding their contents, and the colour of a file by its extension.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "disk_usage/disk_tree.h"

namespace tf {

struct TreemapRect {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    float width() const { return max_x - min_x; }
    float height() const { return max_y - min_y; }
    bool contains(float x, float y) const { return x >= min_x && x <= max_x && y >= min_y && y <= max_y; }
    bool operator==(const TreemapRect&) const = default;
};

struct TreemapCell {
    std::vector<std::uint32_t> index_path;  // from the root of the whole tree
    std::uint32_t node = 0;                 // index into DiskTree::nodes
    TreemapRect rect;
    std::uint32_t depth = 0;  // length of index_path
};

struct TreemapColour {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const TreemapColour&) const = default;
};

inline constexpr TreemapColour kTreemapFolderColour{51, 56, 66};
inline constexpr TreemapColour kTreemapNoExtensionColour{130, 132, 140};

// Appends the cells of `node` (at `index_path`) and of everything below it that is large
// enough, in pre-order: a folder of less than 50 square points is not subdivided, a child
// narrower or lower than 1 point gets no cell, and below the whole tree's root the contents
// sit 1.5 points inside their folder.
void disk_usage_layout(const DiskTree& tree, std::uint32_t node, std::vector<std::uint32_t> index_path,
                       TreemapRect rect, std::vector<TreemapCell>& out);

// Places the listed children (positions into `out`, largest first) in rows of the
// squarified layout inside `rect`: along the left edge when it is wider than high, else
// along the top edge.
void squarify_row(std::span<const std::size_t> positions, std::span<const double> areas, TreemapRect rect,
                  std::span<TreemapRect> out);

// The colour of a file kind by its lower-cased, non-empty extension (FNV-1a hue, HSV with
// saturation 0.55 and value 0.88).
TreemapColour extension_colour(std::string_view extension);

// The fill of a node without children: folders grey-blue, files by extension.
TreemapColour treemap_leaf_colour(const DiskTree& tree, const DiskNode& node);

}  // namespace tf
