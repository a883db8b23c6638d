/*
 * Turns a tree of sizes into nested rectangles and gives files a colour. The layout recurses from
 * a node, scales its children's sizes to the area available, lets the row placement fill one
 * rectangle per child, and then descends into the children that came out large enough. Rectangles
 * are indexed like the children, so a skipped child does not shift the others. The colours depend
 * on the node alone and not on the layout.
 */
#include "disk_usage/treemap.h"

#include <algorithm>
#include <cmath>

namespace tf {
namespace {

// An item of area r in a row of total sum along a side s is sum/s thick and r*s/sum long. Its
// aspect ratio is therefore sum²/(r*s²) or the inverse, and only the smallest and largest areas
// can give the worst one. rmin must be above zero.
double worst(double sum, double rmin, double rmax, double s2) {
    return std::max(sum * sum / (rmin * s2), rmax * s2 / (sum * sum));
}

}  // namespace

void squarify_row(std::span<const std::size_t> positions, std::span<const double> areas, TreemapRect rect,
                  std::span<TreemapRect> out) {
    while (!positions.empty()) {
        const float w = rect.width(), h = rect.height();
        // With no room left the remaining entries of out keep what the caller put there.
        if (w <= 0 || h <= 0) return;
        const double side = std::min(w, h);
        const double s2 = side * side;
        // In a 6 by 4 rectangle with areas 6, 6, 4, the first alone scores 2.67 and both sixes
        // 1.5, so the second joins. Adding the 4 would score 4, so the row closes at 3 thick with
        // two items of 3 by 2.
        double sum = areas[positions[0]];
        double rmin = sum, rmax = sum;
        std::size_t end = 1;
        for (; end < positions.size(); ++end) {
            const double a = areas[positions[end]];
            // A child joins only when the row's worst aspect ratio gets strictly better; on a
            // tie the row closes, so two equal children in a square lie one above the other.
            if (worst(sum, rmin, rmax, s2) <= worst(sum + a, std::min(rmin, a), std::max(rmax, a), s2)) break;
            sum += a;
            rmin = std::min(rmin, a);
            rmax = std::max(rmax, a);
        }
        const float thickness = static_cast<float>(sum / side);
        float offset = 0;
        if (w > h) {
            // The clamp keeps float rounding from pushing the row past the space that is left.
            const float t = std::clamp(thickness, 0.0f, w);
            for (std::size_t j = 0; j < end; ++j) {
                const float share = static_cast<float>(areas[positions[j]] / sum);
                const float len = share * h;
                out[positions[j]] = {rect.min_x, rect.min_y + offset, rect.min_x + t, rect.min_y + offset + len};
                offset += len;
            }
            rect.min_x += t;
        } else {
            const float t = std::clamp(thickness, 0.0f, h);
            for (std::size_t j = 0; j < end; ++j) {
                const float share = static_cast<float>(areas[positions[j]] / sum);
                const float len = share * w;
                out[positions[j]] = {rect.min_x + offset, rect.min_y, rect.min_x + offset + len, rect.min_y + t};
                offset += len;
            }
            rect.min_y += t;
        }
        positions = positions.subspan(end);
    }
}

void disk_usage_layout(const DiskTree& tree, std::uint32_t node, std::vector<std::uint32_t> index_path,
                       TreemapRect rect, std::vector<TreemapCell>& out) {
    const auto depth = static_cast<std::uint32_t>(index_path.size());
    out.push_back(TreemapCell{index_path, node, rect, depth});
    const DiskNode& n = tree.nodes[node];
    if (!n.is_dir || n.child_count == 0) return;
    if (rect.width() * rect.height() < 50.0f) return;
    TreemapRect inner = rect;
    if (depth != 0) {
        inner.min_x += 1.5f;
        inner.min_y += 1.5f;
        inner.max_x -= 1.5f;
        inner.max_y -= 1.5f;
    }
    const auto children = tree.children(n);
    // Preset to empty rectangles, so children of size zero and those the rows had no room for fail
    // the one-point test below.
    std::vector<TreemapRect> rects(children.size(), TreemapRect{inner.min_x, inner.min_y, inner.min_x, inner.min_y});
    const float w = inner.width(), h = inner.height();
    if (w > 0 && h > 0) {
        double total = 0;
        for (const auto& c : children) total += static_cast<double>(c.size);
        if (total > 0) {
            const double scale = static_cast<double>(w) * static_cast<double>(h) / total;
            std::vector<double> areas(children.size());
            std::vector<std::size_t> positions;
            for (std::size_t i = 0; i < children.size(); ++i) {
                areas[i] = static_cast<double>(children[i].size) * scale;
                // Zero areas are left out because the aspect ratio divides by the smallest area of
                // the row.
                if (areas[i] > 0) positions.push_back(i);
            }
            squarify_row(positions, areas, inner, rects);
        }
    }
    for (std::uint32_t i = 0; i < children.size(); ++i) {
        // Skipping a child skips its whole subtree, as the recursion starts from here.
        if (rects[i].width() < 1.0f || rects[i].height() < 1.0f) continue;
        std::vector<std::uint32_t> child_path = index_path;
        child_path.push_back(i);
        disk_usage_layout(tree, n.first_child + i, std::move(child_path), rects[i], out);
    }
}

TreemapColour extension_colour(std::string_view extension) {
    std::uint32_t h = 2166136261u;
    for (const char c : extension) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    const std::uint32_t hue = h % 360u;
    const float hp = static_cast<float>(hue) / 60.0f;
    const float c = 0.484f;
    // Hue 90 gives hp 1.5 and x 0.242, so case 1 yields red 0.242, green 0.484 and blue 0, which
    // the channel offset turns into 163, 224, 101.
    const float x = (1.0f - std::fabs(std::fmod(hp, 2.0f) - 1.0f)) * c;
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(std::floor(hp))) {
        case 0: r = c, g = x; break;
        case 1: r = x, g = c; break;
        case 2: g = c, b = x; break;
        case 3: g = x, b = c; break;
        case 4: r = x, b = c; break;
        default: r = c, b = x; break;
    }
    auto channel = [](float v) {
        return static_cast<std::uint8_t>(std::clamp(std::lround((v + 0.396f) * 255.0f), 0L, 255L));
    };
    return {channel(r), channel(g), channel(b)};
}

TreemapColour treemap_leaf_colour(const DiskTree& tree, const DiskNode& node) {
    if (node.is_dir) return kTreemapFolderColour;
    const auto ext = name_extension(tree.raw_name(node));
    return ext && !ext->empty() ? extension_colour(*ext) : kTreemapNoExtensionColour;
}

}  // namespace tf
