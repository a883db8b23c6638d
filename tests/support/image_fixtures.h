#pragma once
// Image files written by the tests themselves: stb_image_write (PNG, JPEG, BMP, TGA),
// libtiff (TIFF), libwebp's encoder (WebP, image_fixtures_webp_linux.cpp, in the Linux build
// only) and hand-written bytes (ICO, GIF).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tf::test {

// width x height RGBA pixels, rows top to bottom.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    static Pixels solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
    void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
};

std::string png_bytes(const Pixels& p);
std::string jpeg_bytes(const Pixels& p, int quality = 90);  // alpha dropped
std::string bmp_bytes(const Pixels& p);                     // alpha dropped
std::string tga_bytes(const Pixels& p);
std::string webp_bytes(const Pixels& p, bool lossless = true);  // the Linux build only
// A TIFF written by libtiff: 8 or 16 bits per sample, RGB or RGBA.
std::string tiff_bytes(const Pixels& p, int bits_per_sample = 8, bool alpha = false);
// A GIF with a four-colour palette and one frame per entry of `frames`, each frame the
// logical screen's size; `frames` hold palette indices (0..3), rows top to bottom.
std::string gif_bytes(int width, int height, const std::vector<std::uint8_t>& palette_rgb12,
                      const std::vector<std::vector<std::uint8_t>>& frames);

// One image of an icon file: PNG bytes or a bitmap (BITMAPINFOHEADER + pixels + mask).
struct IcoImage {
    int width = 0, height = 0;
    std::uint16_t bpp = 32;
    std::string data;
};
// A 32-bit bitmap entry (BGRA rows bottom up and an all-clear mask).
IcoImage ico_bitmap32(const Pixels& p);
// A 24-bit bitmap entry whose mask makes transparent the pixels with alpha 0 in `p`.
IcoImage ico_bitmap24_masked(const Pixels& p);
IcoImage ico_png(const Pixels& p);
std::string ico_bytes(const std::vector<IcoImage>& images);

}  // namespace tf::test
