// The theme palette.
#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/palette.h"

namespace tf::ui {
namespace {

// Checks the palette as plain data. Each row pairs a slot number with the colour expected in the
// light and the dark theme, and both palettes are read by that number, so the order of the rows
// does not matter.
struct SlotColours {
    int slot;
    Rgba light, dark;
};
// Arguments must lie in 0 to 255: the casts wrap silently, so 256 would become 0.
constexpr Rgba C(int r, int g, int b) {
    return Rgba::rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
}
// Zero in all four channels. C takes no alpha, so the transparent slots 2 and 12 need this
// instead.
constexpr Rgba kClear{0, 0, 0, 0};

TEST(ThemePalette, EveryColourOfBothThemes) {
    const SlotColours rows[] = {
        {0, C(253, 252, 250), C(12, 14, 20)},
        {1, C(247, 245, 240), C(18, 20, 28)},
        {2, kClear, kClear},
        {3, C(241, 243, 247), C(23, 25, 35)},
        {4, C(255, 255, 255), C(16, 18, 26)},
        {5, C(221, 225, 235), C(30, 33, 43)},
        {6, C(12, 14, 20), C(241, 243, 247)},
        {7, C(90, 96, 114), C(125, 131, 148)},
        {8, C(30, 58, 138), C(91, 132, 232)},
        {9, C(253, 252, 250), C(12, 14, 20)},
        {10, C(237, 241, 250), C(22, 32, 58)},
        {11, C(217, 225, 245), C(29, 44, 80)},
        {12, kClear, kClear},
        {13, C(201, 138, 0), C(217, 166, 60)},
        {14, C(200, 50, 42), C(232, 81, 71)},
        {15, C(19, 122, 78), C(62, 158, 108)},
    };
    const ThemePalette light = theme_palette(false), dark = theme_palette(true);
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(dark.dark);
    for (const SlotColours& r : rows) {
        EXPECT_EQ(light[r.slot], r.light) << "light slot " << r.slot;
        EXPECT_EQ(dark[r.slot], r.dark) << "dark slot " << r.slot;
    }
}

TEST(ThemePalette, BuiltAtCompileTimeAndPacked) {
    constexpr ThemePalette p = theme_palette(true);
    // Checked while compiling: a palette that stops being constexpr breaks the build.
    static_assert(p[kSlotAccent] == Rgba{91, 132, 232, 255});
    EXPECT_EQ(p[kSlotAccent].u32(), IM_COL32(91, 132, 232, 255));
    // Four different channel values, so two swapped bytes would show.
    EXPECT_EQ(Rgba::from_u32(IM_COL32(1, 2, 3, 4)), (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(p[kSlotWarning].with_alpha(40), (Rgba{217, 166, 60, 40}));
}

}  // namespace
}  // namespace tf::ui
