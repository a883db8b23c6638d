// The image path of the loader: each format from files the test writes, the fitting
// sizes, the triangle filter, and damaged, mismatched, oversized and special files (WebP
// pictures made by libwebp's encoder and FIFOs are in image_decode_linux_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>

#include "thumbnails/image_decode.h"
#include "thumbnails/image_decode_fixture.h"
#include "thumbnails/thumb_loader.h"

namespace tf {
namespace {

using test::expect_halves;
using test::halves;
using test::ImageDecode;
using test::Pixels;

TEST_F(ImageDecode, EveryFormatFromItsOwnEncoder) {
    const Pixels p = halves(40, 20);
    const Pixels translucent = halves(40, 20, 128);
    struct Case {
        const char* name;
        std::string bytes;
        int tolerance;
        std::uint8_t alpha;
    };
    const Case cases[] = {
        {"a.png", test::png_bytes(translucent), 0, 128},
        {"a.jpg", test::jpeg_bytes(p), 40, 255},
        {"a.jpeg", test::jpeg_bytes(p), 40, 255},
        {"a.bmp", test::bmp_bytes(p), 0, 255},
        {"a.tga", test::tga_bytes(translucent), 0, 128},
        {"a.tif", test::tiff_bytes(p), 0, 255},
        {"a16.tiff", test::tiff_bytes(p, 16), 1, 255},  // 16-bit samples become 8-bit
        {"alpha.tiff", test::tiff_bytes(translucent, 8, true), 1, 128},
        {"a.gif",
         test::gif_bytes(40, 20, {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0},
                         {[] {
                              std::vector<std::uint8_t> f(40 * 20, 1);
                              for (int y = 0; y < 20; ++y)
                                  for (int x = 0; x < 20; ++x) f[static_cast<std::size_t>(y * 40 + x)] = 0;
                              return f;
                          }(),
                          std::vector<std::uint8_t>(40 * 20, 2)}),  // the second frame is never shown
         0, 255},
        {"a.ico", test::ico_bytes({test::ico_bitmap32(Pixels::solid(16, 16, 0, 255, 0)), test::ico_png(translucent)}),
         0, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = write(c.name, c.bytes);
        const std::string ext = path.extension().string().substr(1);
        auto img = load_image_thumbnail(path, ext, 112);
        ASSERT_TRUE(img.has_value()) << img.error().text;
        EXPECT_EQ(img->width, 40);
        EXPECT_EQ(img->height, 20);
        ASSERT_EQ(img->rgba.size(), 40u * 20u * 4u);
        expect_halves(*img, c.tolerance, c.alpha);
    }
}

TEST_F(ImageDecode, IconBitmapsWithTheirMasks) {
    // 24-bit with a mask: the masked pixel is transparent, the others opaque.
    Pixels p = halves(8, 8);
    p.set(0, 0, 255, 0, 0, 0);
    auto img = decode_image_bytes(test::ico_bytes({test::ico_bitmap24_masked(p)}), "ico");
    ASSERT_TRUE(img.has_value()) << img.error().text;
    EXPECT_EQ(img->pixel(0, 0)[3], 0);
    EXPECT_EQ(img->pixel(1, 0)[3], 255);
    expect_halves(*img, 0);
    // The largest entry wins, wherever it stands in the directory.
    auto big = decode_image_bytes(test::ico_bytes({test::ico_bitmap32(Pixels::solid(48, 48, 0, 255, 0)),
                                                   test::ico_bitmap32(Pixels::solid(16, 16, 255, 0, 0))}),
                                  "ico");
    ASSERT_TRUE(big.has_value()) << big.error().text;
    EXPECT_EQ(big->width, 48);
    EXPECT_EQ(big->pixel(3, 3)[1], 255);
    // A 32-bit bitmap whose alpha is all zero is shown through its (clear) mask: opaque.
    auto zero_alpha = decode_image_bytes(test::ico_bytes({test::ico_bitmap32(Pixels::solid(4, 4, 9, 9, 9, 0))}), "ico");
    ASSERT_TRUE(zero_alpha.has_value());
    EXPECT_EQ(zero_alpha->pixel(2, 2)[3], 255);
}

TEST_F(ImageDecode, FittingSizes) {
    struct Case {
        int w, h, edge, out_w, out_h;
    };
    for (const Case& c : {Case{4000, 3000, 112, 112, 84}, Case{3000, 4000, 112, 84, 112}, Case{100, 50, 112, 100, 50},
                          Case{112, 112, 112, 112, 112}, Case{10000, 10, 112, 112, 1}, Case{10, 10000, 112, 1, 112},
                          Case{113, 10, 112, 112, 10}, Case{225, 3, 112, 112, 1}, Case{5, 5, 0, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.edge);
        EXPECT_EQ(fitted_size(c.w, c.h, c.edge), (ImageSize{c.out_w, c.out_h}));
    }
}

TEST_F(ImageDecode, ShrinksWithTheTriangleFilterAndNeverEnlarges) {
    struct Case {
        int w, h, out_w, out_h;
    };
    // Real files through the whole path, one of them a full 4000 x 3000 photograph size.
    for (const Case& c : {Case{4000, 3000, 112, 84}, Case{300, 400, 84, 112}, Case{100, 50, 100, 50},
                          Case{112, 112, 112, 112}, Case{10000, 10, 112, 1}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const auto path = write("s.jpg", test::jpeg_bytes(halves(c.w, c.h), 80));
        auto img = load_image_thumbnail(path, "jpg", 112);
        ASSERT_TRUE(img.has_value()) << img.error().text;
        EXPECT_EQ(img->width, c.out_w);
        EXPECT_EQ(img->height, c.out_h);
        EXPECT_EQ(img->rgba.size(), static_cast<std::size_t>(c.out_w) * c.out_h * 4);
        for (std::size_t i = 3; i < img->rgba.size(); i += 4) ASSERT_EQ(img->rgba[i], 255);  // no alpha: opaque
    }
    // Every source pixel counts: one white pixel in black still lightens its sample.
    Pixels dot = Pixels::solid(100, 100, 0, 0, 0);
    dot.set(57, 33, 255, 255, 255);
    const RgbaImage shrunk = shrink_to_edge(RgbaImage{100, 100, dot.rgba}, 10);
    ASSERT_EQ(shrunk.width, 10);
    EXPECT_GT(shrunk.pixel(5, 3)[0], 0);
    int lit = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) lit += shrunk.pixel(x, y)[0] > 0;
    EXPECT_LE(lit, 9);  // and only near where it was
    // A flat colour stays that colour.
    const RgbaImage flat = shrink_to_edge(RgbaImage{90, 30, Pixels::solid(90, 30, 10, 200, 30, 77).rgba}, 7);
    EXPECT_EQ(flat.width, 7);
    EXPECT_EQ(flat.height, 2);
    for (std::size_t i = 0; i < flat.rgba.size(); i += 4) {
        ASSERT_EQ(flat.rgba[i], 10);
        ASSERT_EQ(flat.rgba[i + 1], 200);
        ASSERT_EQ(flat.rgba[i + 3], 77);
    }
}

TEST_F(ImageDecode, BadFilesFailWithAClearError) {
    const std::string png = test::png_bytes(halves(20, 10));
    // A PNG header claiming 100000 x 100000 pixels, with no data behind it.
    std::string huge = png.substr(0, 33);
    huge[16] = 0, huge[17] = 0x01, huge[18] = static_cast<char>(0x86), huge[19] = static_cast<char>(0xA0);
    huge[20] = 0, huge[21] = 0x01, huge[22] = static_cast<char>(0x86), huge[23] = static_cast<char>(0xA0);
    // A grey PNG header of 20000 x 20000: within the decoder's own limits, refused by ours.
    std::string grey = huge;
    grey[18] = 0x4E, grey[19] = 0x20, grey[22] = 0x4E, grey[23] = 0x20;
    grey[17] = 0, grey[21] = 0;
    grey[25] = 0;
    struct Case {
        const char* name;
        std::string bytes;
        const char* error_part;
    };
    const Case cases[] = {
        {"grey.png", grey, "20000 x 20000"},
        {"png-named.jpg", png, "JPEG"},
        {"jpeg-named.png", test::jpeg_bytes(halves(20, 10)), "PNG"},
        {"cut.png", png.substr(0, 60), "PNG"},
        {"noise.gif", std::string(300, '\x5a'), "GIF"},
        {"noise.tif", std::string("II*\0\x08\0\0\0\xff\xff", 10), "TIFF"},
        {"cut.ico", test::ico_bytes({test::ico_bitmap32(Pixels::solid(16, 16, 1, 2, 3))}).substr(0, 60), "ICO"},
        {"empty.bmp", "", "BMP"},
        {"huge.png", huge, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = write(c.name, c.bytes);
        auto img = load_image_thumbnail(path, path.extension().string().substr(1), 112);
        ASSERT_FALSE(img.has_value());
        EXPECT_NE(img.error().text.find(c.error_part), std::string::npos) << img.error().text;
    }
    // The same PNG bytes under a .png name are fine.
    EXPECT_TRUE(load_image_thumbnail(write("right.png", png), "png", 112).has_value());
}

TEST_F(ImageDecode, OnlyRegularFilesAreRead) {
    EXPECT_FALSE(load_image_thumbnail(dir_.path(), "png", 112).has_value());
    EXPECT_FALSE(load_image_thumbnail(dir_ / "missing.png", "png", 112).has_value());
}

TEST_F(ImageDecode, KindsWithoutAPictureGiveNone) {
    const auto png = write("photo.png", test::png_bytes(halves(20, 10)));
    EXPECT_TRUE(make_thumbnail_picture(png, "png", 112).has_value());
    EXPECT_TRUE(make_thumbnail_picture(png, "png", 0).has_value());  // a size below 1 is 1
    EXPECT_EQ(make_thumbnail_picture(png, "png", 0)->width, 1);
    EXPECT_FALSE(make_thumbnail_picture(write("notes.txt", "hello"), "txt", 112).has_value());
    EXPECT_FALSE(make_thumbnail_picture(png, "PNG", 112).has_value());  // callers lower-case
}

}  // namespace
}  // namespace tf
