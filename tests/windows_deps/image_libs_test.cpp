// The thumbnails' image libraries as the Windows build ships them, each decoding a small
// picture: a TIFF (Deflate) and a lossless WebP that ffmpeg made at build time, blue above
// orange, and a camera RAW (DNG) that libtiff writes here.
#include <gtest/gtest.h>
#include <libraw/libraw.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/dng_make.h"

namespace {

const std::filesystem::path kData = TF_DEPS_DATA;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The colours of the pictures made at build time (rows 0-7 and 8-15), within rounding.
void expect_halves(const std::uint8_t* rgba, int width, int height) {
    ASSERT_EQ(width, 16);
    ASSERT_EQ(height, 16);
    const auto close_to = [](int a, int b) { return std::abs(a - b) <= 3; };
    for (int y : {0, 7, 8, 15}) {
        const std::uint8_t* p = rgba + (static_cast<std::size_t>(y) * 16 + 5) * 4;
        const int want[3] = {y < 8 ? 0x33 : 0xCC, 0x66, y < 8 ? 0xCC : 0x33};
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(close_to(p[c], want[c])) << "row " << y << " channel " << c << ": " << int(p[c]);
        EXPECT_EQ(p[3], 255);
    }
}

TEST(ImageLibraries, LibtiffDecodesADeflateTiff) {
    EXPECT_NE(std::string(TIFFGetVersion()).find("4.5.0"), std::string::npos) << TIFFGetVersion();
    EXPECT_TRUE(TIFFIsCODECConfigured(COMPRESSION_ADOBE_DEFLATE));
    EXPECT_TRUE(TIFFIsCODECConfigured(COMPRESSION_JPEG));
    EXPECT_TRUE(TIFFIsCODECConfigured(COMPRESSION_LZW));
    TIFF* tif = TIFFOpen((kData / "halves.tif").string().c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint32_t w = 0, h = 0;
    std::uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(compression, COMPRESSION_DEFLATE);  // zlib's, under the tag ffmpeg writes
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
    ASSERT_EQ(TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0), 1);
    TIFFClose(tif);
    // TIFFGetR/G/B/A order, one byte each from the lowest.
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t px : raster)
        for (std::uint32_t c : {TIFFGetR(px), TIFFGetG(px), TIFFGetB(px), TIFFGetA(px)})
            rgba.push_back(static_cast<std::uint8_t>(c));
    expect_halves(rgba.data(), static_cast<int>(w), static_cast<int>(h));
}

TEST(ImageLibraries, LibwebpDecodesALosslessWebp) {
    EXPECT_EQ(WebPGetDecoderVersion(), 0x010204);
    const std::string bytes = read_file(kData / "halves.webp");
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    int w = 0, h = 0;
    ASSERT_TRUE(WebPGetInfo(data, bytes.size(), &w, &h));
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    ASSERT_NE(WebPDecodeRGBAInto(data, bytes.size(), rgba.data(), rgba.size(), w * 4), nullptr);
    expect_halves(rgba.data(), w, h);
    EXPECT_FALSE(WebPGetInfo(data, 20, &w, &h));
}

// A DNG that libtiff writes (64 x 32 sensor samples, brighter towards the right).
std::string dng_bytes() {
    std::random_device rd;
    const auto path = std::filesystem::temp_directory_path() / ("tf-deps-" + std::to_string(rd()) + ".dng");
    tf::test::write_dng(path, 64, 32);
    std::string bytes = read_file(path);
    std::filesystem::remove(path);
    return bytes;
}

TEST(ImageLibraries, LibrawDevelopsADng) {
    EXPECT_STREQ(libraw_version(), "0.20.2-Release");
    const std::string dng = dng_bytes();
    ASSERT_GT(dng.size(), 4096u);
    libraw_data_t* raw = libraw_init(0);
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(libraw_open_buffer(raw, const_cast<char*>(dng.data()), dng.size()), LIBRAW_SUCCESS);
    ASSERT_EQ(libraw_unpack(raw), LIBRAW_SUCCESS);
    ASSERT_EQ(libraw_dcraw_process(raw), LIBRAW_SUCCESS);
    int err = 0;
    libraw_processed_image_t* img = libraw_dcraw_make_mem_image(raw, &err);
    ASSERT_NE(img, nullptr) << err;
    EXPECT_EQ(img->type, LIBRAW_IMAGE_BITMAP);
    EXPECT_EQ(img->width, 64);
    EXPECT_EQ(img->height, 32);
    EXPECT_EQ(img->colors, 3);
    // Brighter towards the right, in the middle row.
    const auto luma = [&](int x) {
        const unsigned char* p = img->data + (16 * img->width + x) * 3;
        return p[0] + p[1] + p[2];
    };
    EXPECT_LT(luma(4), luma(32));
    EXPECT_LT(luma(32), luma(60));
    libraw_dcraw_clear_mem(img);
    libraw_close(raw);

    libraw_data_t* cut = libraw_init(0);
    EXPECT_NE(libraw_open_buffer(cut, const_cast<char*>(dng.data()), 64), LIBRAW_SUCCESS);
    libraw_close(cut);
}

}  // namespace
