// The window's libraries as the Windows build links them: GLFW for Win32 and WGL (its
// initialisation needs a display, which these test programs run without), and FreeType
// drawing and stroking a glyph of the embedded Geist face.
#include <GLFW/glfw3.h>
#include <ft2build.h>
#include <gtest/gtest.h>

#include <string>

#include FT_FREETYPE_H
#include FT_STROKER_H

#include "resources/embedded.h"

namespace {

TEST(WindowLibraries, GlfwIsTheWin32WglBuild) {
    int major = 0, minor = 0, rev = 0;
    glfwGetVersion(&major, &minor, &rev);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 3);
    const std::string version = glfwGetVersionString();
    EXPECT_NE(version.find("Win32"), std::string::npos) << version;
    EXPECT_NE(version.find("WGL"), std::string::npos) << version;
}

TEST(WindowLibraries, FreetypeDrawsAndStrokesAGeistGlyph) {
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(lib, &major, &minor, &patch);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 12);

    const auto font = tf_res::font_geist_sans_regular();
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face), 0);
    EXPECT_STREQ(face->family_name, "Geist");
    EXPECT_TRUE(FT_IS_SCALABLE(face));
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
    ASSERT_NE(FT_Get_Char_Index(face, 'A'), 0u);

    // The outline as loaded, stroked the way the icon rasteriser strokes its paths.
    ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_NO_BITMAP), 0);
    FT_Stroker stroker = nullptr;
    ASSERT_EQ(FT_Stroker_New(lib, &stroker), 0);
    FT_Stroker_Set(stroker, 2 * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    ASSERT_EQ(FT_Stroker_ParseOutline(stroker, &face->glyph->outline, 0), 0);
    FT_UInt points = 0, contours = 0;
    ASSERT_EQ(FT_Stroker_GetCounts(stroker, &points, &contours), 0);
    EXPECT_GT(points, 0u);
    EXPECT_GT(contours, 0u);
    FT_Stroker_Done(stroker);

    // The glyph drawn: an antialiased bitmap of about the pixel size, with ink in it.
    ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_RENDER), 0);
    const FT_Bitmap& bm = face->glyph->bitmap;
    EXPECT_EQ(bm.pixel_mode, FT_PIXEL_MODE_GRAY);
    EXPECT_GT(bm.width, 10u);
    EXPECT_GT(bm.rows, 15u);
    EXPECT_LT(bm.rows, 40u);
    int inked = 0;
    for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < bm.width; ++x) inked += bm.buffer[y * static_cast<unsigned>(bm.pitch) + x] > 128;
    EXPECT_GT(inked, 20);

    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

}  // namespace
