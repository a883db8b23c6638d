// The image cases that need what the Linux build alone has: WebP pictures made by libwebp's
// encoder (the Windows libraries hold its decoder only) and a FIFO among the files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "thumbnails/image_decode.h"
#include "thumbnails/image_decode_fixture.h"
#include "thumbnails/libtiff_loader.h"
#include "thumbnails/libwebp_loader.h"
#include "thumbnails/thumb_loader.h"

namespace tf {
namespace {

using test::expect_halves;
using test::halves;
using test::ImageDecode;
using test::Pixels;

TEST_F(ImageDecode, WebPFromItsOwnEncoder) {
    const Pixels p = halves(40, 20);
    const Pixels translucent = halves(40, 20, 128);
    struct Case {
        const char* name;
        std::string bytes;
        int tolerance;
        std::uint8_t alpha;
    };
    const Case cases[] = {
        {"a.webp", test::webp_bytes(translucent), 0, 128},
        {"lossy.webp", test::webp_bytes(p, false), 40, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto img = load_image_thumbnail(write(c.name, c.bytes), "webp", 112);
        ASSERT_TRUE(img.has_value()) << img.error().text;
        EXPECT_EQ(img->width, 40);
        EXPECT_EQ(img->height, 20);
        expect_halves(*img, c.tolerance, c.alpha);
    }
    auto cut = load_image_thumbnail(write("cut.webp", test::webp_bytes(halves(20, 10)).substr(0, 30)), "webp", 112);
    ASSERT_FALSE(cut.has_value());
    EXPECT_NE(cut.error().text.find("WebP"), std::string::npos) << cut.error().text;
}

// TIFF and WebP pictures need their libraries, opened when the first one is decoded:
// without the library the picture gives the load error (no picture, no crash), the other
// format still decodes, and once the library is back the picture decodes again.
TEST_F(ImageDecode, WithoutItsLibraryAPictureGivesTheLoadErrorAndNoCrash) {
    const Pixels p = halves(40, 20);
    const std::filesystem::path tiff = write("a.tif", test::tiff_bytes(p));
    const std::filesystem::path webp = write("a.webp", test::webp_bytes(p));
    test::expect_load_error_without_library({libtiff_library(), "libtf-absent-tiff.so.6", tiff, webp});
    test::expect_load_error_without_library({libwebp_library(), "libtf-absent-webp.so.7", webp, tiff});
}

TEST_F(ImageDecode, AFifoIsNeverOpened) {
    const auto fifo = dir_ / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto img = load_image_thumbnail(fifo, "png", 112);  // returns at once: nothing opens a FIFO
    ASSERT_FALSE(img.has_value());
}

}  // namespace
}  // namespace tf
