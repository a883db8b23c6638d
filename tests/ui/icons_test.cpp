// The icon set (embedded table, names, rasteriser).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ui/icon_set.h"
#include "ui/icon_raster.h"

namespace tf::lucide {
namespace {

// The 88 names the program uses.
const char* const kUsedNames =
    "app-window, archive, archive-restore, arrow-down, arrow-left, arrow-right, arrow-right-left, "
    "arrow-up, check, chevron-down, chevron-left, chevron-right, chevron-up, circle-check, "
    "circle-help, clock, copy, corner-down-right, corner-left-up, download, ellipsis, eye, eye-off, "
    "file-archive, file-code, file-cog, file-down, file-lock, file-pen-line, file-plus, file-text, "
    "film, filter, fingerprint, folder, folder-git-2, folder-open, folder-plus, git-compare-arrows, "
    "globe, grid-2x2, hard-drive, history, house, image, info, key-round, keyboard, languages, "
    "layout-grid, list, list-ordered, loader-circle, lock, moon, music, panel-left, "
    "panel-left-open, panel-right, pause, pencil, pencil-ruler, pin, play, plug, plus, replace, "
    "rotate-cw, save, scissors, search, settings, shield-alert, shield-check, shield-x, star, sun, "
    "sun-moon, terminal, trash-2, triangle-alert, type, undo-2, unlock, unplug, x, zoom-in, zoom-out";

std::vector<std::string> used_names() {
    std::vector<std::string> out;
    std::stringstream ss(kUsedNames);
    std::string n;
    while (std::getline(ss, n, ',')) {
        n.erase(0, n.find_first_not_of(' '));
        out.push_back(n);
    }
    return out;
}

TEST(IconSet, TheTableHoldsExactlyThe88NamesTheProgramUses) {
    const std::vector<std::string> want = used_names();
    ASSERT_EQ(want.size(), 88u);
    ASSERT_EQ(icon_docs().size(), 88u);
    ASSERT_EQ(kIconNames.size(), 88u);
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(kIconNames[i], want[i]);
        EXPECT_EQ(icon_docs()[i].name, want[i]);
        EXPECT_EQ(icon_docs()[i].uri, "bytes://../vendor/icons/lucide/" + want[i] + ".svg");
    }
}

TEST(IconSet, DocumentsAreLucideStaticWithWhiteStrokes) {
    for (const IconDoc& d : icon_docs()) {
        SCOPED_TRACE(std::string(d.name));
        const std::string_view svg = d.svg;
        const bool extra = d.name == "history" || d.name == "shield-x" || d.name == "undo-2";
        EXPECT_TRUE(svg.starts_with(extra ? "<!-- @license lucide-static v1.41.0 - ISC -->"
                                          : "<!-- @license lucide-static v0.451.0 - ISC -->"));
        EXPECT_EQ(svg.find("currentColor"), std::string_view::npos);
        EXPECT_NE(svg.find("stroke=\"#FFFFFF\""), std::string_view::npos);
        EXPECT_NE(svg.find("viewBox=\"0 0 24 24\""), std::string_view::npos);
        EXPECT_NE(svg.find("fill=\"none\""), std::string_view::npos);
        EXPECT_NE(svg.find("stroke-width=\"2\""), std::string_view::npos);
        EXPECT_NE(svg.find("stroke-linecap=\"round\""), std::string_view::npos);
        EXPECT_NE(svg.find("stroke-linejoin=\"round\""), std::string_view::npos);
        const std::string cls = std::string("class=\"lucide lucide-") +
                                (d.name == "unlock" ? "lock-open" : std::string(d.name)) + "\"";
        EXPECT_NE(svg.find(cls), std::string_view::npos);
    }
    // The one filled dot of key-round is white as well.
    EXPECT_NE(icon_doc("key-round").svg.find("r=\".5\" fill=\"#FFFFFF\""), std::string_view::npos);
}

TEST(IconSet, LookupIsExactAndCaseSensitive) {
    EXPECT_EQ(find_icon_doc("folder-open"), &icon_doc("folder-open"));
    EXPECT_EQ(find_icon_doc("Folder"), nullptr);
    EXPECT_EQ(find_icon_doc(" folder"), nullptr);
    EXPECT_EQ(find_icon_doc("folder "), nullptr);
    EXPECT_EQ(find_icon_doc("lock-open"), nullptr);  // no aliases: it serves as "unlock"
    EXPECT_EQ(find_icon_doc(""), nullptr);
    for (std::size_t i = 0; i < kIconCount; ++i) EXPECT_EQ(icon_index(kIconNames[i]), static_cast<int>(i));
    static_assert(IconName("x").name() == "x");
    static_assert(icon_index("zoom-out") == 87);
    static_assert(!IconName::find("nope").has_value());
    EXPECT_EQ(IconName::named("trash-2").name(), "trash-2");
}

TEST(IconSetDeathTest, AnUnknownRunTimeNameStopsWithItsMessage) {
    EXPECT_DEATH(IconName::named("folder-closed"), "icone Lucide inconnue: folder-closed");
}

TEST(Rasterize, EveryIconRendersSomethingAtSmallAndLargeSizes) {
    for (const IconDoc& d : icon_docs()) {
        for (int px : {14, 62}) {
            const auto img = rasterize_svg(d.svg, px, px);
            ASSERT_TRUE(img.has_value()) << d.name;
            ASSERT_EQ(img->width, px);
            ASSERT_EQ(img->height, px);
            int opaque = 0;
            bool white = true;
            for (std::size_t i = 0; i < img->rgba.size(); i += 4) {
                if (img->rgba[i + 3] == 0) continue;
                ++opaque;
                // Straight alpha: every visible pixel keeps the white colour.
                if (img->rgba[i + 3] > 16 && (img->rgba[i] < 240 || img->rgba[i + 1] < 240 || img->rgba[i + 2] < 240))
                    white = false;
            }
            EXPECT_GT(opaque, px) << d.name << " at " << px;
            EXPECT_TRUE(white) << d.name << " at " << px;
        }
    }
}

TEST(Rasterize, UnpremultipliesCairoPixels) {
    // Native-endian ARGB32, premultiplied: half-transparent pure red is (a=128, r=128).
    const std::uint32_t px[2] = {0x80800000u, 0x00000000u};
    std::uint8_t out[8];
    unpremultiply_argb32(reinterpret_cast<const std::uint8_t*>(px), 2, 1, 8, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 128);
    EXPECT_EQ(out[7], 0);
}

TEST(Rasterize, BadInputGivesNothing) {
    EXPECT_FALSE(rasterize_svg("not an svg", 16, 16).has_value());
    EXPECT_FALSE(rasterize_svg(icon_doc("folder").svg, 0, 16).has_value());
    const auto size = svg_intrinsic_size(icon_doc("folder").svg);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->first, 24.0);
    EXPECT_EQ(size->second, 24.0);
}

TEST(Rasterize, FitsKeepingTheAspectRatio) {
    const auto img = rasterize_svg(icon_doc("x").svg, 40, 20);
    ASSERT_TRUE(img.has_value());
    // A 24x24 document in 40x20: drawn 20x20, centred; the outer columns stay empty.
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(img->alpha(0, y), 0);
        EXPECT_EQ(img->alpha(39, y), 0);
    }
}

}  // namespace
}  // namespace tf::lucide
