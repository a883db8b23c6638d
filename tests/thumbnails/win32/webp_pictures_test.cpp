// WebP pictures in the Windows build: files made by the build host's encoder (the Windows
// libraries hold libwebp's decoder only), decoded through the library the program opens
// when first used, and what a picture gives while its library cannot be loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "thumbnails/image_decode.h"
#include "thumbnails/image_decode_fixture.h"
#include "thumbnails/libtiff_loader.h"
#include "thumbnails/libwebp_loader.h"
#include "thumbnails/thumb_loader.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

using test::expect_halves;
using test::halves;
using test::ImageDecode;

// The pictures the build made beside this program (tests/windows_tests.cmake): 40 x 20, a
// red left half and a blue right half.
std::filesystem::path host_picture(const char* name) {
    return path_from_utf8(*platform::executable_folder()) / "thumbnail_pictures" / name;
}

TEST_F(ImageDecode, WebPPicturesOfTheHostsEncoder) {
    struct Case {
        const char* name;
        int tolerance;
        std::uint8_t alpha;
    };
    for (const Case& c : {Case{"halves_alpha.webp", 0, 128}, Case{"halves_lossy.webp", 40, 255}}) {
        SCOPED_TRACE(c.name);
        auto img = load_image_thumbnail(host_picture(c.name), "webp", 112);
        ASSERT_TRUE(img.has_value()) << img.error().text;
        EXPECT_EQ(img->width, 40);
        EXPECT_EQ(img->height, 20);
        expect_halves(*img, c.tolerance, c.alpha);
    }
    auto small = make_thumbnail_picture(host_picture("halves_alpha.webp"), "webp", 10);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->width, 10);
    EXPECT_EQ(small->height, 5);
    const std::string whole = test::read_file(host_picture("halves_lossy.webp"));
    auto cut = load_image_thumbnail(write("cut.webp", whole.substr(0, 30)), "webp", 112);
    ASSERT_FALSE(cut.has_value());
    EXPECT_NE(cut.error().text.find("WebP"), std::string::npos) << cut.error().text;
}

// TIFF and WebP pictures need their DLLs, opened when the first one is decoded.
TEST_F(ImageDecode, WithoutItsDllAPictureGivesTheLoadErrorAndNoCrash) {
    const std::filesystem::path tiff = write("a.tif", test::tiff_bytes(halves(40, 20)));
    const std::filesystem::path webp = host_picture("halves_lossy.webp");
    test::expect_load_error_without_library({libtiff_library(), "tf-absent-tiff.dll", tiff, webp});
    test::expect_load_error_without_library({libwebp_library(), "tf-absent-webp.dll", webp, tiff, 40});
}

}  // namespace
}  // namespace tf
