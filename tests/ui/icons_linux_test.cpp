// The program's icon rasteriser against the reference renderer, librsvg with cairo (Linux
// libraries the tests link; the Windows build has neither): every icon at every size it is
// drawn at, other documents the reader takes, and the largest icon size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "oracle/svg_oracle.h"
#include "svg_docs.h"
#include "ui/icon_raster.h"
#include "ui/icon_set.h"

namespace tf::lucide {
namespace {

using test_docs::kRound;
using test_docs::kStroked;
using test_docs::svg_doc;

// Alpha of two renderings of the same size, compared pixel by pixel.
struct AlphaDiff {
    double mean = 0;  // mean absolute difference, 0..255
    int max = 0;      // largest difference of one pixel
    int at_x = 0, at_y = 0;
};

AlphaDiff alpha_diff(const RgbaImage& a, const RgbaImage& b) {
    AlphaDiff d;
    long sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const int e = std::abs(int(a.alpha(x, y)) - int(b.alpha(x, y)));
            sum += e;
            if (e > d.max) d = {0, e, x, y};
        }
    d.mean = double(sum) / (double(a.width) * a.height);
    return d;
}

// Both rasterisers draw the exact area of the same stroke outline; the differences are
// in how each flattens curves (to about 0.1 px and 1/32 px), the arcs of round joins and
// caps, and the reference's coverage, which is counted on 15 rows per pixel (an edge
// halfway down a pixel gives 119 or 136 there, not 128): at 12 px, where most pixels are
// on an edge, that alone adds a mean difference of about 1. Where a stroke overlaps
// itself (a path ending on its start, a cusp) the program's samples sum their coverage
// on the shared edge (2 x 2 samples per pixel keep it to a fraction of one). Hence a mean
// of at most 4 (of 255) per image and no pixel off by more than 64 (a quarter of full
// coverage); a missing or misplaced segment, a wrong arc or cap shows as pixels off by
// nearly 255.
constexpr double kMaxMeanDiff = 4.0;
constexpr int kMaxPixelDiff = 64;

TEST(Rasterize, EveryIconMatchesTheReferenceAtEverySizeItIsDrawnAt) {
    double worst_mean = 0;
    int worst_pixel = 0;
    for (const IconDoc& d : icon_docs()) {
        const auto doc = SvgDocument::parse(d.svg);
        const auto ref = test::RsvgDocument::parse(d.svg);
        ASSERT_TRUE(doc && ref) << d.name;
        for (int px : {12, 16, 20, 24, 32, 48}) {
            SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(px));
            const auto got = doc->render(px, px);
            const auto want = ref->render(px, px);
            ASSERT_TRUE(got && want);
            const AlphaDiff diff = alpha_diff(*got, *want);
            EXPECT_LE(diff.mean, kMaxMeanDiff);
            EXPECT_LE(diff.max, kMaxPixelDiff) << "at " << diff.at_x << "," << diff.at_y;
            worst_mean = std::max(worst_mean, diff.mean);
            worst_pixel = std::max(worst_pixel, diff.max);
        }
    }
    RecordProperty("worst_mean", std::to_string(worst_mean));
    RecordProperty("worst_pixel", worst_pixel);
}

// What the reader takes beyond the icon set's own documents, each drawn as the reference does.
TEST(Rasterize, OtherDocumentsMatchTheReference) {
    const struct {
        const char* what;
        std::string svg;
    } cases[] = {
        {"butt caps, miter joins", svg_doc(kStroked, "<polyline points=\"4 18 12 6 20 18\"/>")},
        {"square caps, bevel joins",
         svg_doc(kStroked + " stroke-linecap=\"square\" stroke-linejoin=\"bevel\"", "<path d=\"M5 5 L19 5 L5 19\"/>")},
        {"a miter past its limit becomes a bevel",
         svg_doc(kStroked + " stroke-miterlimit=\"2\"", "<path d=\"M3 20 L12 4 L14 20\"/>")},
        {"relative commands and implicit lines", svg_doc(kRound, "<path d=\"m4 4 4 0 0 4h4v4l-2 2zm10 -2 l3 3\"/>")},
        {"smooth cubics and quadratics",
         svg_doc(kRound, "<path d=\"M3 12 C5 4 9 4 11 12 S17 20 21 12 M3 20 Q7 14 11 20 T21 20\"/>")},
        {"rotated arcs, flags packed, radii too small",
         svg_doc(kRound, "<path d=\"M4 12a3 6 30 1012 0M4 20 A1 1 0 0 1 20 20\"/>")},
        {"ellipse, rect with one radius, polygon, filled white",
         svg_doc(kRound,
                 "<ellipse cx=\"12\" cy=\"7\" rx=\"8\" ry=\"3\"/><rect x=\"3\" y=\"12\" width=\"8\" "
                 "height=\"8\" ry=\"3\"/><polygon points=\"14,12 21,12 17.5,20\" fill=\"#ffffff\" "
                 "stroke=\"none\"/>")},
        {"painting set on the shape", svg_doc("fill=\"none\"",
                                              "<line x1=\"3\" y1=\"3\" x2=\"21\" y2=\"21\" stroke=\"white\" "
                                              "stroke-width=\"3\" stroke-linecap=\"round\"/>")},
        {"a dot: a line of no length with round caps", svg_doc(kRound, "<path d=\"M12 12h0M6 6l0 0\"/>")},
        {"wider than high, view box offset",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"24\" viewBox=\"10 10 48 24\" " + kRound +
             "><rect x=\"12\" y=\"12\" width=\"44\" height=\"20\" rx=\"4\"/></svg>"},
    };
    for (const auto& c : cases) {
        for (int px : {16, 48}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(px));
            const auto got = rasterize_svg(c.svg, px, px);
            const auto want = test::rsvg_rasterize(c.svg, px, px);
            ASSERT_TRUE(got.has_value());
            ASSERT_TRUE(want.has_value());
            const AlphaDiff diff = alpha_diff(*got, *want);
            EXPECT_LE(diff.mean, kMaxMeanDiff);
            EXPECT_LE(diff.max, kMaxPixelDiff) << "at " << diff.at_x << "," << diff.at_y;
            int drawn = 0;
            for (int y = 0; y < px; ++y)
                for (int x = 0; x < px; ++x) drawn += got->alpha(x, y) > 0;
            EXPECT_GT(drawn, 0);
        }
    }
}

TEST(Rasterize, TheLargestIconSizeMatchesTheReference) {
    const auto got = rasterize_svg(icon_doc("settings").svg, 4096, 4096);
    const auto want = test::rsvg_rasterize(icon_doc("settings").svg, 4096, 4096);
    ASSERT_TRUE(got && want);
    const AlphaDiff diff = alpha_diff(*got, *want);
    EXPECT_LE(diff.mean, kMaxMeanDiff);
    EXPECT_LE(diff.max, kMaxPixelDiff) << "at " << diff.at_x << "," << diff.at_y;
}

}  // namespace
}  // namespace tf::lucide
