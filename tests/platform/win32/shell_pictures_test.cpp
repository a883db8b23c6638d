// Pictures from the shell: the pixels of bitmaps and icons the test makes itself (DIB
// sections of known pixels stored either way up, with and without alpha), the shell's
// icons of made-up names, and its pictures of files.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell_icons.h"
#include "platform/shell_pictures.h"
#include "platform/win32/bitmap_pixels.h"
#include "platform/win32/com_thread.h"
#include "platform/win32/win_temp.h"

namespace tf::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 32-bit DIB section of `w` x `h` pixels given as rows from the top (B, G, R, A each),
// stored bottom-up or top-down.
HBITMAP dib_section(int w, int h, const Bytes& bgra_rows_from_top, bool bottom_up) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = bottom_up ? h : -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP b = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (b == nullptr || bits == nullptr) return nullptr;
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        const int stored = bottom_up ? h - 1 - y : y;
        std::memcpy(static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(stored) * row,
                    bgra_rows_from_top.data() + static_cast<std::size_t>(y) * row, row);
    }
    ::GdiFlush();
    return b;
}

// Three pixels on the top row, three below, in the DIB's order (B, G, R, A).
const Bytes kWithAlpha = {
    10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0,  //
    1,  2,  3,  4,   5,  6,  7,  8,   9,  11, 12, 13,
};
const Bytes kWithAlphaRgba = {
    30, 20, 10, 255, 60, 50, 40, 128, 90, 80, 70, 0,  //
    3,  2,  1,  4,   7,  6,  5,  8,   12, 11, 9,  13,
};

TEST(WinBitmapPixels, RowsFromTheTopBlueAndRedSwappedAlphaKept) {
    for (const bool bottom_up : {true, false}) {
        SCOPED_TRACE(bottom_up ? "stored bottom-up" : "stored top-down");
        const win::OwnedBitmap bitmap(dib_section(3, 2, kWithAlpha, bottom_up));
        ASSERT_NE(bitmap.get(), nullptr);
        const auto pixels = win::bitmap_pixels(bitmap.get());
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width, 3);
        EXPECT_EQ(pixels->height, 2);
        EXPECT_EQ(pixels->rgba, kWithAlphaRgba);
    }
}

TEST(WinBitmapPixels, ABitmapWithoutAlphaComesOpaque) {
    const Bytes no_alpha = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 1, 2, 3, 0};
    const win::OwnedBitmap bitmap(dib_section(2, 2, no_alpha, true));
    const auto pixels = win::bitmap_pixels(bitmap.get());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->rgba, (Bytes{30, 20, 10, 255, 60, 50, 40, 255, 90, 80, 70, 255, 3, 2, 1, 255}));

    // The same rule on the bytes alone: one alpha byte other than 0 keeps every alpha.
    struct Case {
        Bytes in, out;
    };
    for (const Case& c :
         {Case{{1, 2, 3, 0}, {3, 2, 1, 255}}, Case{{1, 2, 3, 0, 4, 5, 6, 1}, {3, 2, 1, 0, 6, 5, 4, 1}}, Case{{}, {}}}) {
        Bytes b = c.in;
        win::dib_to_rgba(b);
        EXPECT_EQ(b, c.out);
    }
}

TEST(WinBitmapPixels, NoBitmapGivesNone) {
    EXPECT_FALSE(win::bitmap_pixels(nullptr));
    HBITMAP gone = dib_section(2, 2, Bytes(16, 9), true);
    ASSERT_NE(gone, nullptr);
    ::DeleteObject(gone);
    EXPECT_FALSE(win::bitmap_pixels(gone));
    EXPECT_FALSE(win::icon_pixels(nullptr));
}

// An icon made of a colour bitmap and a mask, as the shell's icons are.
HICON make_icon(HBITMAP colour, HBITMAP mask) {
    ICONINFO parts{};
    parts.fIcon = TRUE;
    parts.hbmColor = colour;
    parts.hbmMask = mask;
    return ::CreateIconIndirect(&parts);
}

TEST(WinBitmapPixels, AnIconGivesItsColourBitmap) {
    const win::OwnedBitmap colour(dib_section(3, 2, kWithAlpha, true));
    const win::OwnedBitmap mask(::CreateBitmap(3, 2, 1, 1, nullptr));
    ASSERT_NE(colour.get(), nullptr);
    ASSERT_NE(mask.get(), nullptr);
    HICON icon = make_icon(colour.get(), mask.get());
    ASSERT_NE(icon, nullptr);
    const auto pixels = win::icon_pixels(icon);
    ::DestroyIcon(icon);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 3);
    EXPECT_EQ(pixels->height, 2);
    EXPECT_EQ(pixels->rgba, kWithAlphaRgba);

    // A monochrome icon has no colour bitmap: its mask holds both halves.
    const win::OwnedBitmap both_halves(::CreateBitmap(8, 16, 1, 1, nullptr));
    HICON mono = make_icon(nullptr, both_halves.get());
    ASSERT_NE(mono, nullptr);
    EXPECT_FALSE(win::icon_pixels(mono));
    ::DestroyIcon(mono);
}

bool some_pixel_shows(const RgbaPixels& p) {
    for (std::size_t i = 3; i < p.rgba.size(); i += 4)
        if (p.rgba[i] != 0) return true;
    return false;
}

// The shell's icons for names that need not exist, at the sizes the system gives its small
// and its large icons.
TEST(WinShellIcons, IconsOfMadeUpNamesAtTheSystemsSizes) {
    struct Case {
        const char* name;
        bool is_dir;
    };
    for (const Case& c : {Case{"dossier", true}, Case{"fichier.txt", false}, Case{"fichier.PDF", false},
                          Case{"fichier.zzzq", false}, Case{"fichier", false}}) {
        for (const bool large : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (large ? " large" : " small"));
            const auto icon = shell_icon_pixels(c.name, c.is_dir, large);
            ASSERT_TRUE(icon);
            EXPECT_EQ(icon->width, ::GetSystemMetrics(large ? SM_CXICON : SM_CXSMICON));
            EXPECT_EQ(icon->height, ::GetSystemMetrics(large ? SM_CYICON : SM_CYSMICON));
            ASSERT_EQ(icon->rgba.size(), static_cast<std::size_t>(icon->width) * icon->height * 4);
            EXPECT_TRUE(some_pixel_shows(*icon));
        }
    }
    EXPECT_FALSE(shell_icon_pixels("", false, false));
    EXPECT_FALSE(shell_icon_pixels(std::string("fichier\0.txt", 12), false, false));
}

// Lookups on threads that end after them, as the program's helper threads do, each in no
// apartment or in the multi-threaded one: every thread gets its icon, and is left in the
// apartment it was in.
TEST(WinShellIcons, ThreadsThatEndAfterTheirLookupsAreLeftInTheirApartment) {
    for (int i = 0; i < 24; ++i) {
        const bool in_mta = i % 3 == 2;
        SCOPED_TRACE(std::to_string(i) + (in_mta ? " multi-threaded" : " none"));
        std::optional<RgbaPixels> icon;
        const HRESULT left = test::apartment_left_by(
            in_mta ? test::StartApartment::MultiThreaded : test::StartApartment::None,
            [&] { icon = shell_icon_pixels(i % 2 ? "fichier.txt" : "dossier", i % 2 == 0, false); });
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->width, ::GetSystemMetrics(SM_CXSMICON));
        EXPECT_TRUE(some_pixel_shows(*icon));
        EXPECT_EQ(left, in_mta ? S_FALSE : S_OK);
    }
}

TEST(WinShellPictures, AFileGivesAPictureWithinTheSquareAndAMissingOneNone) {
    test::WinTempFolder temp;
    const auto file = temp.path() / L"notes.txt";
    test::write_bytes(file, "some text\r\n");
    const auto picture = shell_thumbnail_pixels(file, 112);
    ASSERT_TRUE(picture) << picture.error().text;
    EXPECT_GT(picture->width, 0);
    EXPECT_GT(picture->height, 0);
    EXPECT_LE(picture->width, 112);
    EXPECT_LE(picture->height, 112);
    EXPECT_EQ(picture->rgba.size(), static_cast<std::size_t>(picture->width) * picture->height * 4);

    const auto missing = shell_thumbnail_pixels(temp.path() / L"missing.mp4", 112);
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().text.empty());
    EXPECT_FALSE(shell_thumbnail_pixels(std::filesystem::path(), 112));
}

// A bitmap file's own picture, fitted into the square by the shell's image handler. Under
// Wine, IShellItemImageFactory::GetImage answers S_OK with a 1 x 1 transparent bitmap
// whatever the file.
TEST(WinShellPictures, WindowsOnly_ABitmapFileGivesItsPictureFittedIntoTheSquare) {
    test::WinTempFolder temp;
    const int w = 200, h = 100;
    std::string bmp;
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    bmp = "BM";
    put(54 + w * h * 3, 4), put(0, 4), put(54, 4);
    put(40, 4), put(w, 4), put(h, 4), put(1, 2), put(24, 2), put(0, 4), put(w * h * 3, 4), put(0, 16);
    for (int i = 0; i < w * h; ++i) bmp += std::string("\x20\x40\xC0", 3);  // B, G, R
    const auto file = temp.path() / L"wide.bmp";
    test::write_bytes(file, bmp);
    for (const bool slashes : {false, true}) {
        std::wstring text = file.native();
        if (slashes)
            for (auto& c : text)
                if (c == L'\\') c = L'/';
        const auto picture = shell_thumbnail_pixels(std::filesystem::path(text), 112);
        ASSERT_TRUE(picture) << picture.error().text;
        ASSERT_EQ(picture->width, 112);
        ASSERT_EQ(picture->height, 56);
        const std::uint8_t* mid = picture->rgba.data() + (28 * 112 + 56) * 4;
        EXPECT_NEAR(mid[0], 0xC0, 8);
        EXPECT_NEAR(mid[1], 0x40, 8);
        EXPECT_NEAR(mid[2], 0x20, 8);
        EXPECT_EQ(mid[3], 255);
    }
}

}  // namespace
}  // namespace tf::platform
