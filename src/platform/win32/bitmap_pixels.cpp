/*
 * Turns GDI bitmaps and icons into RGBA pixels. An icon is split into its bitmaps, the colour one
 * is copied out by GetDIBits, and dib_to_rgba then reorders the bytes in place and settles alpha.
 */
#include "platform/win32/bitmap_pixels.h"

#include <utility>
#include <vector>

namespace tf::platform::win {
namespace {

constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

}  // namespace

// Alpha can be judged only after the whole picture is seen: a lone pixel 10, 20, 30, 0 becomes 30,
// 20, 10, 255, but keeps its 0 if another pixel has alpha.
void dib_to_rgba(std::span<std::uint8_t> bgra) {
    bool any_alpha = false;
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
        std::swap(bgra[i], bgra[i + 2]);
        any_alpha = any_alpha || bgra[i + 3] != 0;
    }
    if (any_alpha) return;
    for (std::size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
}

std::optional<RgbaPixels> bitmap_pixels(HBITMAP bitmap) {
    BITMAP bm{};
    if (bitmap == nullptr || ::GetObjectW(bitmap, sizeof bm, &bm) == 0) return std::nullopt;
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0) return std::nullopt;
    // Widened before multiplying, since 65536 by 65536 overflows 32 bits. The limit keeps the
    // buffer within 2^30 bytes.
    const std::uint64_t count = static_cast<std::uint64_t>(bm.bmWidth) * static_cast<std::uint64_t>(bm.bmHeight);
    if (count > kMaxPixels) return std::nullopt;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -bm.bmHeight;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(count) * 4, 0);
    HDC screen = ::GetDC(nullptr);
    if (screen == nullptr) return std::nullopt;
    const int lines =
        ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    if (lines == 0) return std::nullopt;
    dib_to_rgba(pixels);
    return RgbaPixels{bm.bmWidth, bm.bmHeight, std::move(pixels)};
}

std::optional<RgbaPixels> icon_pixels(HICON icon) {
    ICONINFO parts{};
    if (icon == nullptr || !::GetIconInfo(icon, &parts)) return std::nullopt;
    const OwnedBitmap colour(parts.hbmColor), mask(parts.hbmMask);
    // A monochrome icon has no colour bitmap; the mask is held just to be deleted.
    if (colour.get() == nullptr) return std::nullopt;
    return bitmap_pixels(colour.get());
}

}  // namespace tf::platform::win
