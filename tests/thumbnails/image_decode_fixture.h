#pragma once
// The fixture of the image decoding tests: pictures with a red left half and a blue right
// half, the check of a decoded one, and files written into a folder of the test's own with
// English texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/shared_library.h"
#include "support/files.h"
#include "support/image_fixtures.h"
#include "support/language_guard.h"
#include "support/library_file_guard.h"
#include "support/temp_dir.h"
#include "thumbnails/image_decode.h"
#include "thumbnails/rgba_image.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf::test {

// A picture with a red left half and a blue right half, alpha as given.
inline Pixels halves(int w, int h, std::uint8_t alpha = 255) {
    Pixels p = Pixels::solid(w, h, 0, 0, 255, alpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) p.set(x, y, 255, 0, 0, alpha);
    return p;
}

inline bool near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

inline void expect_halves(const RgbaImage& img, int tolerance, std::uint8_t alpha = 255) {
    const std::uint8_t* left = img.pixel(1, img.height / 2);
    const std::uint8_t* right = img.pixel(img.width - 2, img.height / 2);
    EXPECT_TRUE(near(left[0], 255, tolerance) && near(left[1], 0, tolerance) && near(left[2], 0, tolerance))
        << int(left[0]) << "," << int(left[1]) << "," << int(left[2]);
    EXPECT_TRUE(near(right[0], 0, tolerance) && near(right[2], 255, tolerance))
        << int(right[0]) << "," << int(right[1]) << "," << int(right[2]);
    EXPECT_EQ(left[3], alpha);
    EXPECT_EQ(right[3], alpha);
}

// A picture of a format whose library the program opens when first used, and a picture of
// another format.
struct WithoutLibrary {
    platform::LazyLibrary& library;
    const char* absent;  // a library file that does not exist
    std::filesystem::path picture;
    std::filesystem::path other;
    int tolerance = 0;  // of the picture's halves once it decodes
};

// Without its library the picture gives the load error in both languages (no picture, no
// crash) while the other still decodes; once the library is back the picture decodes again.
inline void expect_load_error_without_library(const WithoutLibrary& c) {
    SCOPED_TRACE(c.absent);
    const std::string ext = path_utf8(c.picture.extension()).substr(1);
    const std::string other_ext = path_utf8(c.other.extension()).substr(1);
    const std::pair<std::uint8_t, std::string> languages[] = {
        {1, std::string("Cannot load ") + c.absent + ": "},
        {0, std::string("Impossible de charger ") + c.absent + " : "}};
    for (const auto& [language, starts] : languages) {
        LanguageGuard lang(language);
        LibraryFileGuard missing(c.library, c.absent);
        auto img = load_image_thumbnail(c.picture, ext, 112);
        ASSERT_FALSE(img.has_value());
        EXPECT_NE(img.error().text.find(starts), std::string::npos) << img.error().text;
        auto other = load_image_thumbnail(c.other, other_ext, 112);
        EXPECT_TRUE(other.has_value()) << other.error().text;
    }
    auto img = load_image_thumbnail(c.picture, ext, 112);
    ASSERT_TRUE(img.has_value()) << img.error().text;
    expect_halves(*img, c.tolerance);
}

class ImageDecode : public ::testing::Test {
protected:
    void SetUp() override {
        language_ = ui_language_flag.load();
        ui_language_flag = 1;
    }
    void TearDown() override { ui_language_flag = language_; }
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto p = dir_ / name;
        write_file(p, bytes);
        return p;
    }
    TempDir dir_;
    std::uint8_t language_ = 0;
};

}  // namespace tf::test
