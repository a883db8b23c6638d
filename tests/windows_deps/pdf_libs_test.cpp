// poppler's C++ interface as the PDF module links it: a page drawn with a vector shape and
// with a JPEG image (made by ffmpeg at build time), and its texts converted between UTF-8
// and UTF-16 (the iconv the Windows build supplies).
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <poppler-version.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "support/pdf_make.h"

namespace {

// The colour at (x, y) of an ARGB32 picture, as 0xRRGGBB.
std::uint32_t rgb_at(const poppler::image& img, int x, int y) {
    const char* row = img.const_data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(img.bytes_per_row());
    std::uint32_t px = 0;
    std::memcpy(&px, row + static_cast<std::size_t>(x) * 4, 4);
    return px & 0xFFFFFFu;
}

poppler::image draw(const std::string& pdf) {
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    if (!doc || doc->pages() != 1) return {};
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    if (!page) return {};
    poppler::page_renderer renderer;
    renderer.set_paper_color(0xffffffff);
    renderer.set_image_format(poppler::image::format_argb32);
    return renderer.render_page(page.get(), 36, 36);
}

TEST(PdfLibraries, PopplerDrawsTheFirstPage) {
    EXPECT_EQ(poppler::version_string(), "22.12.0");
    // A black rectangle over the lower left quarter of a 612 x 792 page, drawn at half size.
    const poppler::image img = draw(tf::test::one_page_pdf("/MediaBox [0 0 612 792]"));
    ASSERT_TRUE(img.is_valid());
    ASSERT_EQ(img.format(), poppler::image::format_argb32);
    EXPECT_EQ(img.width(), 306);
    EXPECT_EQ(img.height(), 396);
    EXPECT_EQ(rgb_at(img, 20, 380), 0x000000u);
    EXPECT_EQ(rgb_at(img, 280, 20), 0xFFFFFFu);
    EXPECT_EQ(rgb_at(img, 200, 300), 0xFFFFFFu);

    const std::string cut = tf::test::one_page_pdf("/MediaBox [0 0 612 792]").substr(0, 9);
    EXPECT_EQ(std::unique_ptr<poppler::document>(
                  poppler::document::load_from_raw_data(cut.data(), static_cast<int>(cut.size()))),
              nullptr);
}

TEST(PdfLibraries, PopplerDecodesAJpegImage) {
    std::ifstream in(std::filesystem::path(TF_DEPS_DATA) / "blue.jpg", std::ios::binary);
    const std::string jpeg(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(jpeg.size(), 100u);
    const std::string content = "q 612 0 0 792 0 0 cm /Im1 Do Q\n";
    const std::string pdf = tf::test::pdf_from_objects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        " /Resources << /XObject << /Im1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8"
        " /Filter /DCTDecode /Length " +
            std::to_string(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream",
    });
    const poppler::image img = draw(pdf);
    ASSERT_TRUE(img.is_valid());
    const std::uint32_t c = rgb_at(img, 150, 200);
    const auto close_to = [](std::uint32_t a, std::uint32_t b) { return std::abs(int(a) - int(b)) <= 8; };
    EXPECT_TRUE(close_to(c >> 16, 0x33) && close_to((c >> 8) & 0xFF, 0x66) && close_to(c & 0xFF, 0xCC))
        << std::hex << c;
}

TEST(PdfLibraries, PopplerTextsRoundTripThroughUtf16) {
    const std::string text = "R\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x84";  // "Résumé € 📄"
    const poppler::ustring u = poppler::ustring::from_utf8(text.c_str());
    ASSERT_EQ(u.size(), 11u);  // the last one a surrogate pair
    EXPECT_EQ(u[1], 0xE9);
    EXPECT_EQ(u[7], 0x20AC);
    EXPECT_EQ(u[9], 0xD83D);
    const poppler::byte_array back = u.to_utf8();
    EXPECT_EQ(std::string(back.begin(), back.end()), text);
    // A text whose UTF-8 form is longer than twice its UTF-16 one: the conversion runs out
    // of room once and goes on.
    const std::string euros = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
    const poppler::byte_array again = poppler::ustring::from_utf8(euros.c_str()).to_utf8();
    EXPECT_EQ(std::string(again.begin(), again.end()), euros);
    // A malformed text stops the conversion where it begins.
    EXPECT_EQ(poppler::ustring::from_utf8("ok \xC3(").size(), 3u);
}

}  // namespace
