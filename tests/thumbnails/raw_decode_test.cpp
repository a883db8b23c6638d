// Camera RAW photos: a small DNG written with libtiff developed into a box, and files
// that are no RAW photo or are cut short.
#include <gtest/gtest.h>

#include "support/dng_make.h"
#include "support/files.h"
#include "support/image_fixtures.h"
#include "support/language_guard.h"
#include "support/library_file_guard.h"
#include "support/temp_dir.h"
#include "thumbnails/libraw_loader.h"
#include "thumbnails/raw_decode.h"
#include "thumbnails/thumb_loader.h"

namespace tf {
namespace {

// Develops a small generated DNG through decode_raw_scoped and checks the size, the pixels and the
// errors that come back. Every test gets its own fresh 320 x 200 photo in dir_, which also
// supplies the bytes for the damaged copies. Broken input and an absent library must end as an
// error value, and a good decode afterwards shows that the failure left nothing behind.
class RawDecode : public ::testing::Test {
protected:
    void SetUp() override { test::write_dng(dir_.path() / "photo.dng", 320, 200); }
    test::TempDir dir_;
};

TEST_F(RawDecode, DevelopedIntoTheBoxNeverEnlarged) {
    const auto dng = dir_.path() / "photo.dng";
    // The width is the tighter side: 320 x 200 scaled to 112 wide gives a height of about 70. The
    // bounds are loose because the developed picture may be slightly smaller than the sensor area.
    auto small = decode_raw_scoped(dng, 112, 112);
    ASSERT_TRUE(small.has_value()) << small.error().text;
    EXPECT_EQ(small->width, 112);
    EXPECT_LT(small->height, small->width);
    EXPECT_GT(small->height, 60);
    // A box larger than the photo leaves the size near 320 x 200 instead of filling 1400.
    auto wide = decode_raw_scoped(dng, 1400, 1400);
    ASSERT_TRUE(wide.has_value()) << wide.error().text;
    EXPECT_LE(wide->width, 320);
    EXPECT_GE(wide->width, 300);
    EXPECT_LE(wide->height, 200);
    EXPECT_GE(wide->height, 180);
    // Here the height is the tighter side: 200 to 50 is a quarter, so the width is at most 320 / 4
    // = 80.
    auto flat = decode_raw_scoped(dng, 1400, 50);
    ASSERT_TRUE(flat.has_value());
    EXPECT_EQ(flat->height, 50);
    EXPECT_LE(flat->width, 80);
    for (const RgbaImage* img : {&*small, &*wide}) {
        EXPECT_EQ(img->rgba.size(), static_cast<std::size_t>(img->width) * img->height * 4);
        EXPECT_EQ(img->pixel(img->width / 2, img->height / 2)[3], 255);
        // Brighter towards the right, as the sensor samples were.
        EXPECT_GT(img->pixel(img->width - 2, img->height / 2)[1], img->pixel(1, img->height / 2)[1]);
    }
    // The general thumbnail entry point must reach the same decoder by the extension.
    auto loaded = make_thumbnail_picture(dng, "dng", 112);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->width, 112);
}

TEST_F(RawDecode, NotARawPhotoGivesNothing) {
    const std::string dng = test::read_file(dir_.path() / "photo.dng");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The content decides, not the name: a valid JPEG called .cr2 is refused too. The cut files
    // keep a genuine start, so they fail later than the empty one.
    const Case cases[] = {
        {"a.cr2", test::jpeg_bytes(test::Pixels::solid(64, 48, 10, 20, 30, 255))},
        {"cut.dng", dng.substr(0, dng.size() / 3)},
        {"header.dng", dng.substr(0, 64)},
        {"empty.nef", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(dir_.path() / c.name, c.bytes);
        EXPECT_FALSE(decode_raw_scoped(dir_.path() / c.name, 112, 112).has_value());
    }
    EXPECT_FALSE(decode_raw_scoped(dir_.path() / "missing.arw", 112, 112).has_value());
    // The program keeps running: the whole photo still develops afterwards.
    EXPECT_TRUE(decode_raw_scoped(dir_.path() / "photo.dng", 112, 112).has_value());
}

TEST_F(RawDecode, WithoutItsLibraryThePhotoGivesTheLoadErrorAndNoCrash) {
    const auto dng = dir_.path() / "photo.dng";
    const struct {
        std::uint8_t language;
        std::string starts;
    } cases[] = {{1, "Cannot load libtf-absent-raw.so.20: "}, {0, "Impossible de charger libtf-absent-raw.so.20 : "}};
    for (const auto& c : cases) {
        test::LanguageGuard lang(c.language);
        // Both guards live for one round, so the library can be found again after the loop.
        test::LibraryFileGuard missing(libraw_library(), "libtf-absent-raw.so.20");
        auto developed = decode_raw_scoped(dng, 112, 112);
        ASSERT_FALSE(developed.has_value());
        // Only the start is compared; what follows the colon is left open.
        EXPECT_TRUE(developed.error().text.starts_with(c.starts)) << developed.error().text;
    }
    // A failed load must not be remembered: the same call succeeds once the library is back.
    auto developed = decode_raw_scoped(dng, 112, 112);
    ASSERT_TRUE(developed.has_value()) << developed.error().text;
    EXPECT_EQ(developed->width, 112);
}

}  // namespace
}  // namespace tf
