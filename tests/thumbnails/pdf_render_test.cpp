// First pages of PDF files written by hand: the pixel size for each page shape, opaque
// pixels, the drawn content, and files that are no PDF at all.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/files.h"
#include "support/language_guard.h"
#include "support/library_file_guard.h"
#include "support/pdf_make.h"
#include "support/temp_dir.h"
#include "thumbnails/pdf_render.h"
#include "thumbnails/thumb_loader.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

// Writes small PDF files into temporary folders, renders their first page and checks the size, the
// alpha, the drawn content or the error text. Most tests call render_pdf_thumbnail directly for
// its error, and some also go through make_thumbnail_picture, where the same failure must end as
// no picture. The last two tests cover the module that does the rendering: which path is chosen
// for it, and what a page gives while that path points nowhere. Language and module path are state
// outside the tests, so guards change them for one scope only.
TEST(PdfRender, PixelSizeOfEachPageShape) {
    struct Case {
        const char* name;
        std::string entries;
        int size;
        int width, height;
    };
    // The size is the width, also for portrait pages, and the height follows the page's ratio,
    // rounded: 1000 * 841.89 / 595.28 gives 1414, and 1000 * 612 / 792 = 772.7 gives 773. A
    // quarter turn swaps the sides. The crop box of zero height gives 1294, the ratio of a 612 x
    // 792 page and not the 1414 of its media box. The clipped crop box leaves 400 x 400, so a
    // square. A size of 0 counts as 1.
    const Case cases[] = {
        {"A4 portrait", "/MediaBox [0 0 595.28 841.89]", 1000, 1000, 1414},
        {"A4 portrait small", "/MediaBox [0 0 595.28 841.89]", 112, 112, 158},
        {"Letter landscape", "/MediaBox [0 0 792 612]", 1000, 1000, 773},
        {"turned a quarter", "/MediaBox [0 0 612 792] /Rotate 90", 1000, 1000, 773},
        {"turned three quarters", "/MediaBox [0 0 612 792] /Rotate 270", 1000, 1000, 773},
        {"upside down", "/MediaBox [0 0 612 792] /Rotate 180", 1000, 1000, 1294},
        {"crop box of zero height", "/MediaBox [0 0 595.28 841.89] /CropBox [0 100 595.28 100]", 1000, 1000, 1294},
        {"crop box clipped to the media box", "/MediaBox [0 0 400 400] /CropBox [0 0 400 800]", 100, 100, 100},
        {"size below one", "/MediaBox [0 0 612 792]", 0, 1, 1},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to the same path, so a result remembered by path alone would give the
        // second case 1000 x 1414 instead of 112 x 158.
        const auto path = dir.path() / "page.pdf";
        test::write_file(path, test::one_page_pdf(c.entries));
        auto img = render_pdf_thumbnail(path, c.size);
        ASSERT_TRUE(img.has_value()) << img.error().text;
        EXPECT_EQ(img->width, c.width);
        EXPECT_EQ(img->height, c.height);
        ASSERT_EQ(img->rgba.size(), static_cast<std::size_t>(c.width) * c.height * 4);
        // Gathered into one flag, so a translucent page reports one failure and not one for each
        // pixel.
        bool opaque = true;
        for (std::size_t i = 3; i < img->rgba.size(); i += 4) opaque = opaque && img->rgba[i] == 255;
        EXPECT_TRUE(opaque);
    }
}

TEST(PdfRender, DrawsThePageContentOverWhite) {
    test::TempDir dir;
    const auto path = dir.path() / "page.pdf";
    test::write_file(path, test::one_page_pdf("/MediaBox [0 0 612 792]"));
    auto img = render_pdf_thumbnail(path, 200);
    ASSERT_TRUE(img.has_value()) << img.error().text;
    // The black rectangle fills the lower left quarter; the rest is the white paper.
    const std::uint8_t* lower_left = img->pixel(img->width / 4, img->height * 3 / 4);
    // Rows count from the top, so the upper part has the smaller y. At width 200 the page is 259
    // high, and the two samples are (50, 194) and (150, 64), well away from the rectangle's edges.
    const std::uint8_t* upper_right = img->pixel(img->width * 3 / 4, img->height / 4);
    EXPECT_EQ(lower_left[0] + lower_left[1] + lower_left[2], 0);
    // Channels are unsigned bytes, so a sum of 765 is reached only when all three are 255, just as
    // 0 above needs all three to be 0.
    EXPECT_EQ(upper_right[0] + upper_right[1] + upper_right[2], 3 * 255);
}

TEST(PdfRender, FilesWithoutAPageGiveNothing) {
    // The expected parts are English, and the error text depends on the interface language.
    test::LanguageGuard english(1);
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"zero bytes", "", "not a readable PDF"},
        {"text", "just some words, no document here\n", "not a readable PDF"},
        {"empty page tree", test::empty_page_tree_pdf(), "no page"},
        {"truncated", test::one_page_pdf("/MediaBox [0 0 612 792]").substr(0, 9), ""},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / "a.pdf";
        test::write_file(path, c.bytes);
        auto img = render_pdf_thumbnail(path, 112);
        ASSERT_FALSE(img.has_value());
        EXPECT_NE(img.error().text.find(c.error), std::string::npos) << img.error().text;
        EXPECT_FALSE(make_thumbnail_picture(path, "pdf", 112).has_value());
    }
    EXPECT_FALSE(render_pdf_thumbnail(dir.path() / "missing.pdf", 112).has_value());
}

TEST(PdfRender, TheLoaderDrawsPdfFiles) {
    test::TempDir dir;
    // The name is in upper case while the extension is passed as "pdf": the kind comes from the
    // argument.
    const auto path = dir.path() / "A.PDF";
    test::write_file(path, test::one_page_pdf("/MediaBox [0 0 792 612]"));
    auto img = make_thumbnail_picture(path, "pdf", 112);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->width, 112);
    // 112 * 612 / 792 = 86.5, rounded up to 87.
    EXPECT_EQ(img->height, 87);
}

TEST(PdfRender, TheModuleIsTakenFromTheProgramsFolderFirstThenFromTheBuild) {
    test::TempDir with, without;
    const std::string name = pdf_module_file_name();
    test::write_file(with / name, "");
    // With no program folder given, the answer is the build's own path, the reference for the
    // fallbacks below.
    const std::string built = pdf_module_file(std::nullopt);
    EXPECT_EQ(path_from_utf8(built).filename(), path_from_utf8(name));
    EXPECT_EQ(pdf_module_file(path_utf8(with.path())), path_utf8(with / name));
    EXPECT_EQ(pdf_module_file(path_utf8(without.path())), built);
    // A folder given relative to the current one is never searched.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // This folder does hold a file of the module's name, so a search in "." would find it and the
    // result would differ from the build's path.
    std::filesystem::current_path(with.path());
    const std::string from_relative = pdf_module_file(std::string("."));
    // The current folder belongs to the whole process, so it is put back before anything else
    // runs.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(from_relative, built);
    // The build puts the module where this program finds it (beside it, or in the build's
    // folder).
    const std::string used = pdf_module_file(platform::executable_folder());
    // The path may be relative, and then it is resolved against the program's folder, not the
    // current one.
    const std::filesystem::path found = path_from_utf8(used).is_absolute()
                                            ? path_from_utf8(used)
                                            : path_from_utf8(*platform::executable_folder()) / path_from_utf8(used);
    EXPECT_TRUE(std::filesystem::is_regular_file(found)) << used;
}

TEST(PdfRender, WithoutItsModuleThePageGivesTheLoadErrorAndNoCrash) {
    test::TempDir dir;
    const auto path = dir.path() / "page.pdf";
    test::write_file(path, test::one_page_pdf("/MediaBox [0 0 792 612]"));
    // The folder "absent" is never created, so loading from this path has to fail.
    const std::string missing = path_utf8(dir.path() / "absent" / path_from_utf8(pdf_module_file_name()));
    const struct {
        std::uint8_t language;
        std::string starts;
    } cases[] = {{1, "Cannot load " + missing + ": "}, {0, "Impossible de charger " + missing + " : "}};
    for (const auto& c : cases) {
        test::LanguageGuard lang(c.language);
        // Points the module at the missing file until the end of this pass, so each language meets
        // a fresh load failure.
        test::LibraryFileGuard guard(pdf_module(), missing);
        auto img = render_pdf_thumbnail(path, 112);
        ASSERT_FALSE(img.has_value());
        // Only the start is compared, as the reason after the colon is left open.
        EXPECT_TRUE(img.error().text.starts_with(c.starts)) << img.error().text;
        EXPECT_FALSE(make_thumbnail_picture(path, "pdf", 112).has_value());
    }
    // Both guards are gone here, so the same page must render: an earlier failed load must not
    // stick.
    auto img = render_pdf_thumbnail(path, 112);
    ASSERT_TRUE(img.has_value()) << img.error().text;
    EXPECT_EQ(img->height, 87);
}

}  // namespace
}  // namespace tf
