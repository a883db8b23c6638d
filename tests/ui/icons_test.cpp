// The icon set (embedded table, names, rasteriser). The rasteriser's pictures compared with
// the reference renderer's are in icons_linux_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "svg_docs.h"
#include "ui/icon_raster.h"
#include "ui/icon_set.h"

namespace tf::lucide {
namespace {

using test_docs::kRound;
using test_docs::kStroked;
using test_docs::svg_doc;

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

// Splits the list at its commas and keeps its order, which the table test compares index by index.
// The blank after each comma is cut off; the first name has none, so nothing is erased from it.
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
    // The three sizes are asserted before the loop, because it uses one index for all three lists.
    ASSERT_EQ(want.size(), 88u);
    ASSERT_EQ(icon_docs().size(), 88u);
    ASSERT_EQ(kIconNames.size(), 88u);
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Names and documents must stand in the same order as well: an icon's index is its place
        // in this list, as the lookup test checks with "zoom-out" at 87.
        EXPECT_EQ(kIconNames[i], want[i]);
        EXPECT_EQ(icon_docs()[i].name, want[i]);
        EXPECT_EQ(icon_docs()[i].uri, "bytes://../vendor/icons/lucide/" + want[i] + ".svg");
    }
}

TEST(IconSet, DocumentsAreLucideStaticWithWhiteStrokes) {
    for (const IconDoc& d : icon_docs()) {
        SCOPED_TRACE(std::string(d.name));
        const std::string_view svg = d.svg;
        // These three carry the licence line of another release than the rest, so the expected
        // opening depends on the name.
        const bool extra = d.name == "history" || d.name == "shield-x" || d.name == "undo-2";
        EXPECT_TRUE(svg.starts_with(extra ? "<!-- @license lucide-static v1.41.0 - ISC -->"
                                          : "<!-- @license lucide-static v0.451.0 - ISC -->"));
        // No colour may be left to the surroundings: the strokes are written out as white, which
        // the pixel test below relies on.
        EXPECT_EQ(svg.find("currentColor"), std::string_view::npos);
        EXPECT_NE(svg.find("stroke=\"#FFFFFF\""), std::string_view::npos);
        EXPECT_NE(svg.find("viewBox=\"0 0 24 24\""), std::string_view::npos);
        EXPECT_NE(svg.find("fill=\"none\""), std::string_view::npos);
        EXPECT_NE(svg.find("stroke-width=\"2\""), std::string_view::npos);
        EXPECT_NE(svg.find("stroke-linecap=\"round\""), std::string_view::npos);
        EXPECT_NE(svg.find("stroke-linejoin=\"round\""), std::string_view::npos);
        // The class keeps the icon's name in its own set, which differs from the program's name in
        // one case: "unlock" is there "lock-open".
        const std::string cls =
            std::string("class=\"lucide lucide-") + (d.name == "unlock" ? "lock-open" : std::string(d.name)) + "\"";
        EXPECT_NE(svg.find(cls), std::string_view::npos);
    }
    // The one filled dot of key-round is white as well.
    EXPECT_NE(icon_doc("key-round").svg.find("r=\".5\" fill=\"#FFFFFF\""), std::string_view::npos);
}

TEST(IconSet, LookupIsExactAndCaseSensitive) {
    // Compares addresses: both lookups must lead to the same entry of the table, not to equal
    // copies.
    EXPECT_EQ(find_icon_doc("folder-open"), &icon_doc("folder-open"));
    EXPECT_EQ(find_icon_doc("Folder"), nullptr);
    EXPECT_EQ(find_icon_doc(" folder"), nullptr);
    EXPECT_EQ(find_icon_doc("folder "), nullptr);
    EXPECT_EQ(find_icon_doc("lock-open"), nullptr);  // no aliases: it serves as "unlock"
    EXPECT_EQ(find_icon_doc(""), nullptr);
    for (std::size_t i = 0; i < kIconCount; ++i) EXPECT_EQ(icon_index(kIconNames[i]), static_cast<int>(i));
    // Checked while compiling: a name written in the source is resolved then, and "zoom-out", the
    // last of 88, has index 87. IconName::named is the way for names known at run time.
    static_assert(IconName("x").name() == "x");
    static_assert(icon_index("zoom-out") == 87);
    static_assert(!IconName::find("nope").has_value());
    EXPECT_EQ(IconName::named("trash-2").name(), "trash-2");
}

// The statement runs in a child process, whose error output must match the message. GoogleTest
// runs suites whose names end in DeathTest before the others, so ahead of the test here that
// starts threads.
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
            // Four bytes per pixel in the order red, green, blue, alpha, so i + 3 is the alpha.
            for (std::size_t i = 0; i < img->rgba.size(); i += 4) {
                if (img->rgba[i + 3] == 0) continue;
                ++opaque;
                // Straight alpha: every visible pixel keeps the white colour.
                if (img->rgba[i + 3] > 16 && (img->rgba[i] < 240 || img->rgba[i + 1] < 240 || img->rgba[i + 2] < 240))
                    white = false;
            }
            // More visible pixels than one row holds: at 14 px, at least 15 of the 196.
            EXPECT_GT(opaque, px) << d.name << " at " << px;
            EXPECT_TRUE(white) << d.name << " at " << px;
        }
    }
}

TEST(Rasterize, UnpremultipliesCairoPixels) {
    // Native-endian ARGB32, premultiplied: half-transparent pure red is (a=128, r=128).
    const std::uint32_t px[2] = {0x80800000u, 0x00000000u};
    std::uint8_t out[8];
    // Two pixels wide, one high, 8 bytes to the row. The red comes back as 128 * 255 / 128 = 255,
    // with the alpha kept at 128.
    unpremultiply_argb32(reinterpret_cast<const std::uint8_t*>(px), 2, 1, 8, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 128);
    // The second pixel has alpha 0, by which no colour can be divided; it has to stay fully
    // transparent.
    EXPECT_EQ(out[7], 0);
}

TEST(Rasterize, BadInputGivesNothing) {
    EXPECT_FALSE(rasterize_svg("not an svg", 16, 16).has_value());
    EXPECT_FALSE(rasterize_svg(icon_doc("folder").svg, 0, 16).has_value());
    // The size is the document's own, 24 by 24, and is had without rendering.
    const auto size = svg_intrinsic_size(icon_doc("folder").svg);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->first, 24.0);
    EXPECT_EQ(size->second, 24.0);
}

// Radii so large that their squares overflow: the arc is drawn as the line to its end
// (the centre's computation gave infinity times zero, and a count of curves from NaN).
TEST(Rasterize, AnArcOfOverflowingRadiiIsTheLineToItsEnd) {
    // The picture to match: a line between the points the arcs below start and end at.
    const auto line = rasterize_svg(svg_doc(kRound, "<path d=\"M2 12L22 12\"/>"), 24, 24);
    ASSERT_TRUE(line.has_value());
    // The squares are about 5.8e122 and 1.9e213. Each fits a double, but their product, about
    // 1.1e336, is beyond its largest value of 1.8e308. The second arc swaps the radii and sets
    // both flags, so neither the order of the radii nor the choice of arc may matter.
    for (const char* arc : {"M2 12A2.4e61 4.4e106 0 0 0 22 12", "M2 12A4.4e106 2.4e61 0 1 1 22 12"}) {
        const auto got = rasterize_svg(svg_doc(kRound, std::string("<path d=\"") + arc + "\"/>"), 24, 24);
        ASSERT_TRUE(got.has_value()) << arc;
        // Every byte must agree, with no tolerance, since both paths should come down to the same
        // line.
        EXPECT_EQ(got->rgba, line->rgba) << arc;
    }
}

TEST(Rasterize, FitsKeepingTheAspectRatio) {
    // The scale is the smaller of 40/24 and 20/24, so the drawing is 20 wide and leaves (40 - 20)
    // / 2 = 10 empty columns on each side.
    const auto img = rasterize_svg(icon_doc("x").svg, 40, 20);
    ASSERT_TRUE(img.has_value());
    // A 24x24 document in 40x20: drawn 20x20, centred; the outer columns stay empty.
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(img->alpha(0, y), 0);
        EXPECT_EQ(img->alpha(39, y), 0);
    }
}

// What the reader does not draw exactly is refused whole, never drawn another way.
TEST(Rasterize, DocumentsItCannotDrawExactlyAreRefused) {
    // Valid by itself, as the check after the loop shows, so a case built around it is refused for
    // what the case adds.
    const std::string line = "<path d=\"M4 4L20 20\"/>";
    // Each document has one fault, named by what. Some would be drawable under a laxer reading:
    // "&#76;" stands for the letter L, and a missing fill means black in SVG. The reader must
    // refuse those too.
    const struct {
        const char* what;
        std::string svg;
    } cases[] = {
        {"a transform", svg_doc(kRound, "<path d=\"M4 4L20 20\" transform=\"rotate(45)\"/>")},
        {"a group", svg_doc(kRound, "<g>" + line + "</g>")},
        {"a style attribute", svg_doc(kRound, "<path d=\"M4 4L20 20\" style=\"stroke:red\"/>")},
        {"an unknown element", svg_doc(kRound, "<text x=\"1\" y=\"10\">a</text>")},
        {"an unknown root attribute", svg_doc(kRound + " opacity=\"0.5\"", line)},
        {"another colour", svg_doc(kRound + " stroke=\"#FF0000\"", line)},
        {"the default black fill", svg_doc("stroke=\"#FFFFFF\"", line)},
        {"another cap", svg_doc(kStroked + " stroke-linecap=\"roundish\"", line)},
        {"a unit other than pixels", svg_doc(kRound, "<circle cx=\"12\" cy=\"12\" r=\"1em\"/>")},
        {"a negative radius", svg_doc(kRound, "<circle cx=\"12\" cy=\"12\" r=\"-1\"/>")},
        {"a path not starting with a moveto", svg_doc(kRound, "<path d=\"L4 4L20 20\"/>")},
        {"a path missing a number", svg_doc(kRound, "<path d=\"M4 4L20\"/>")},
        {"a path with an unknown command", svg_doc(kRound, "<path d=\"M4 4X20 20\"/>")},
        {"an arc flag that is not 0 or 1", svg_doc(kRound, "<path d=\"M4 4A2 2 0 2 1 8 8\"/>")},
        {"a number out of range", svg_doc(kRound, "<path d=\"M4 4L1e999 2\"/>")},
        {"not a number", svg_doc(kRound, "<path d=\"M4 4Lnan 2\"/>")},
        {"an odd list of points", svg_doc(kRound, "<polyline points=\"1 2 3\"/>")},
        {"text between elements", svg_doc(kRound, "hello" + line)},
        {"an entity", svg_doc(kRound, "<path d=\"M4 4&#76;20 20\"/>")},
        {"an attribute given twice", svg_doc(kRound, "<path d=\"M4 4L20 20\" d=\"M1 1L2 2\"/>")},
        {"no namespace", "<svg width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" " + kRound + ">" + line + "</svg>"},
        {"a view box of no width",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 0 24\" " + kRound + ">" + line + "</svg>"},
        {"no size and no view box", "<svg xmlns=\"http://www.w3.org/2000/svg\" " + kRound + ">" + line + "</svg>"},
        {"a closing tag of another element", svg_doc(kRound, "<path d=\"M4 4L20 20\"></line>")},
        {"something after the root", svg_doc(kRound, line) + "<svg/>"},
        {"a doctype", "<!DOCTYPE svg>" + svg_doc(kRound, line)},
        {"empty", ""},
        {"not a document", "not an svg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All three ways into the reader must refuse; a size given for a document that cannot be
        // drawn would mislead the caller.
        EXPECT_FALSE(SvgDocument::parse(c.svg).has_value());
        EXPECT_FALSE(rasterize_svg(c.svg, 16, 16).has_value());
        EXPECT_FALSE(svg_intrinsic_size(c.svg).has_value());
    }
    // The same documents without the fault are drawn.
    EXPECT_TRUE(rasterize_svg(svg_doc(kRound, line), 16, 16).has_value());
    // An XML declaration and comments are accepted, unlike the doctype above.
    EXPECT_TRUE(rasterize_svg("<?xml version=\"1.0\"?>" + svg_doc(kRound, "<!-- a comment -->" + line), 16, 16));
}

// A document cut anywhere is refused (the root is never closed), never drawn in part.
TEST(Rasterize, TruncatedDocumentsAreRefused) {
    for (const IconDoc& d : icon_docs()) {
        const std::string_view svg = d.svg;
        // The last closing tag, so that end + 6 is the position just after it.
        const std::size_t end = svg.rfind("</svg>");
        ASSERT_NE(end, std::string_view::npos) << d.name;
        // Each cut is below end + 6 and so lacks at least the final ">". Steps of 7 keep the
        // number of parses down, from the empty document upwards.
        for (std::size_t cut = 0; cut < end + 6; cut += 7) {
            ASSERT_FALSE(SvgDocument::parse(svg.substr(0, cut)).has_value()) << d.name << " cut at " << cut;
        }
        // The closest cut, with just the ">" missing, which the steps of 7 may pass over. The
        // whole document is then parsed to show that the cut was the reason for the refusals.
        ASSERT_FALSE(SvgDocument::parse(svg.substr(0, end + 5)).has_value()) << d.name;
        ASSERT_TRUE(SvgDocument::parse(svg).has_value()) << d.name;
    }
}

// Fitted into a box of another shape: the drawing is the square one, centred, the rest empty.
TEST(Rasterize, AnotherShapeOfBoxCentresTheSquareDrawing) {
    for (const char* name : {"x", "folder", "key-round"}) {
        SCOPED_TRACE(name);
        // The name comes from a variable here, so it goes through IconName::named.
        const auto square = rasterize_svg(icon_doc(IconName::named(name)).svg, 20, 20);
        const auto wide = rasterize_svg(icon_doc(IconName::named(name)).svg, 40, 20);
        const auto tall = rasterize_svg(icon_doc(IconName::named(name)).svg, 20, 40);
        ASSERT_TRUE(square && wide && tall);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                // The square drawing begins at (40 - 20) / 2 = 10, so columns 10 to 29 of the wide
                // image are columns 0 to 19 of the square one, and those outside are empty.
                const int inside = x >= 10 && x < 30 ? square->alpha(x - 10, y) : 0;
                ASSERT_EQ(wide->alpha(x, y), inside) << x << "," << y;
                // The same check turned round: x now counts the rows of the tall image and y its
                // columns, so one pair of loops covers both images.
                ASSERT_EQ(tall->alpha(y, x), x >= 10 && x < 30 ? square->alpha(y, x - 10) : 0) << y << "," << x;
            }
    }
}

TEST(Rasterize, OnePixelAndTheLargestIconSize) {
    for (const IconDoc& d : icon_docs()) {
        const auto tiny = rasterize_svg(d.svg, 1, 1);
        ASSERT_TRUE(tiny.has_value()) << d.name;
        // One pixel of four bytes. No alpha is asked for, since an icon may leave little in a
        // single pixel.
        EXPECT_EQ(tiny->rgba.size(), 4u);
    }
    // 4096 pixels, the largest size an icon is asked at (compared with the reference in
    // icons_linux_test.cpp).
    const auto got = rasterize_svg(icon_doc("settings").svg, 4096, 4096);
    ASSERT_TRUE(got.has_value());
    // 67,108,864 bytes, or 64 MiB.
    EXPECT_EQ(got->rgba.size(), std::size_t{4096} * 4096 * 4);
    // Past the largest side nothing is made.
    EXPECT_FALSE(rasterize_svg(icon_doc("x").svg, 16385, 16).has_value());
    EXPECT_FALSE(rasterize_svg(icon_doc("x").svg, 16, -1).has_value());
}

// Damaged documents (bytes changed, added, removed) and extreme numbers are refused or
// drawn, never a crash; an image drawn has the size asked for.
TEST(Rasterize, DamagedDocumentsAndExtremeNumbersNeverCrash) {
    // A fixed seed: the engine's sequence is set by the C++ standard, so a failure comes back with
    // the same documents on the next run.
    std::mt19937 rng(42);
    // Characters of numbers, path commands and markup, so that many damaged documents still get
    // past the first checks and reach the deeper code.
    const std::string_view alphabet = "0123456789.-+eE ,MmLlHhVvCcSsQqTtAaZz<>/\"='x";
    for (int round = 0; round < 10; ++round)
        for (const IconDoc& d : icon_docs()) {
            std::string s(d.svg);
            // One to four edits. Together they remove at most 12 bytes, far fewer than the licence
            // line alone has, so s is never empty when its size is used as a divisor.
            for (int m = 0, n = 1 + int(rng() % 4); m < n; ++m) {
                const std::size_t at = rng() % s.size();
                const char c = alphabet[rng() % alphabet.size()];
                // A third of the edits replace a byte. The rest draw again and split evenly
                // between inserting and erasing, which makes a third for each kind.
                if (rng() % 3 == 0) s[at] = c;
                else if (rng() % 2 == 0) s.insert(at, 1, c);
                else s.erase(at, 1 + rng() % 3);
            }
            const auto doc = SvgDocument::parse(s);
            // Refusal is a valid outcome here, and so is a render that returns nothing; an image
            // that does come back must have the full size.
            if (!doc) continue;
            const int w = 1 + int(rng() % 64), h = 1 + int(rng() % 64);
            const auto img = doc->render(w, h);
            if (img) ASSERT_EQ(img->rgba.size(), std::size_t(w) * h * 4) << s;
        }
    // Both signs of a number whose square overflows a double, one just below the largest float
    // (about 3.4e38), and one so small that its square becomes zero.
    for (const std::string big : {"1e300", "-1e300", "3e38", "1e-300"}) {
        SCOPED_TRACE(big);
        // Puts the number into a circle's radius, the end of a line, an arc's radii and end, and a
        // rectangle's width and corner radius.
        const std::string shapes = "<circle cx=\"12\" cy=\"12\" r=\"" + big + "\"/><path d=\"M0 0L" + big + " 3A" +
                                   big + " " + big + " 0 1 1 " + big + " 0\"/><rect x=\"1\" y=\"1\" width=\"" + big +
                                   "\" height=\"4\" rx=\"" + big + "\"/>";
        // The number is tried in the shapes alone, then also as the stroke width, then also as the
        // view box, where it sets the scale of the whole drawing.
        for (const std::string& svg :
             {svg_doc(kRound, shapes), svg_doc("fill=\"none\" stroke=\"#FFFFFF\" stroke-width=\"" + big + "\"", shapes),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + big + " " + big + "\" " + kRound + ">" +
                  shapes + "</svg>"}) {
            const auto doc = SvgDocument::parse(svg);
            if (!doc) continue;
            // A small and a very large target, as the size enters the scale along with the extreme
            // number.
            for (int px : {16, 4096}) {
                const auto img = doc->render(px, px);
                if (img) ASSERT_EQ(img->rgba.size(), std::size_t(px) * px * 4);
            }
        }
    }
}

// Documents are parsed on one thread and rendered on others at the same time.
TEST(Rasterize, RenderedOnSeveralThreadsAtOnceGivesTheSamePixels) {
    std::vector<SvgDocument> docs;
    for (const IconDoc& d : icon_docs()) docs.push_back(*SvgDocument::parse(d.svg));
    std::vector<std::vector<std::uint8_t>> want;
    // The expected pixels are made before the first thread starts; from then on docs and want are
    // only read.
    for (const SvgDocument& doc : docs) want.push_back(doc.render(20, 20)->rgba);
    // Atomic because all four threads add to it. They count mismatches, and the test thread makes
    // the one check at the end.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Every thread goes through all documents in the same order, so the same document is
            // likely to be rendered by several at once: 4 threads, 3 rounds and 88 icons make 1056
            // renders.
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < docs.size(); ++i) {
                    const auto img = docs[i].render(20, 20);
                    if (!img || img->rgba != want[i]) ++wrong;
                }
        });
    // The join has to come before wrong is read and before docs and want go away, as the threads
    // hold references to them. Destroying a thread that was not joined would also end the program.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace tf::lucide
