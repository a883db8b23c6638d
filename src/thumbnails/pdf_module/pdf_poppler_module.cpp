// The PDF module: draws a page with poppler's C++ interface behind the plain C entry of
// thumbnails/pdf_module_abi.h. Linked with poppler only; nothing of the program is in it.
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>

#include "thumbnails/pdf_module_abi.h"

namespace {

void silent_errors(const std::string&, void*) {}

TfPdfBox box(const poppler::rectf& r) { return TfPdfBox{r.left(), r.top(), r.right(), r.bottom()}; }

void draw(const TfPdfRequest& request, TfPdfResult& result) {
    if (request.size > static_cast<size_t>(INT_MAX)) {
        result.status = TF_PDF_NOT_A_PDF;
        return;
    }
    poppler::set_debug_error_function(silent_errors, nullptr);
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(request.bytes, static_cast<int>(request.size)));
    if (!doc || doc->is_locked()) {
        result.status = TF_PDF_NOT_A_PDF;
        return;
    }
    result.page_count = doc->pages();
    if (request.page < 0 || request.page >= result.page_count) {
        result.status = TF_PDF_NO_SUCH_PAGE;
        return;
    }
    std::unique_ptr<poppler::page> page(doc->create_page(request.page));
    if (!page) {
        result.status = TF_PDF_NOT_A_PDF;
        return;
    }
    TfPdfPageInfo info{};
    info.page_count = result.page_count;
    info.crop_box = box(page->page_rect(poppler::crop_box));
    info.media_box = box(page->page_rect(poppler::media_box));
    switch (page->orientation()) {
        case poppler::page::landscape: info.rotate_degrees = 90; break;
        case poppler::page::upside_down: info.rotate_degrees = 180; break;
        case poppler::page::seascape: info.rotate_degrees = 270; break;
        default: info.rotate_degrees = 0; break;
    }
    const TfPdfTarget target = request.choose_target(request.context, &info);
    if (!target.pixels || target.width <= 0 || target.height <= 0) {
        result.status = TF_PDF_STOPPED;
        return;
    }

    poppler::page_renderer renderer;
    renderer.set_paper_color(0xffffffff);
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    poppler::image drawn = renderer.render_page(page.get(), target.dpi, target.dpi, 0, 0, target.width, target.height);
    if (!drawn.is_valid() || drawn.format() != poppler::image::format_argb32) {
        result.status = TF_PDF_NOT_DRAWN;
        return;
    }
    // ARGB32 is one native 32-bit word per pixel (0xAARRGGBB); the background is opaque,
    // so every pixel the renderer drew is too. Rows it did not draw stay as they were.
    const int rows = std::min(drawn.height(), target.height);
    const int cols = std::min(drawn.width(), target.width);
    const char* base = drawn.const_data();
    for (int y = 0; y < rows; ++y) {
        const char* row = base + static_cast<size_t>(y) * static_cast<size_t>(drawn.bytes_per_row());
        uint8_t* dst = target.pixels + static_cast<size_t>(y) * static_cast<size_t>(target.width) * 4;
        for (int x = 0; x < cols; ++x) {
            uint32_t v;
            std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
            dst[x * 4 + 0] = static_cast<uint8_t>(v >> 16);
            dst[x * 4 + 1] = static_cast<uint8_t>(v >> 8);
            dst[x * 4 + 2] = static_cast<uint8_t>(v);
            dst[x * 4 + 3] = 255;
        }
    }
    result.status = TF_PDF_DRAWN;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void tf_pdf_draw_page_v1(const TfPdfRequest* request,
                                                                           TfPdfResult* result) {
    *result = TfPdfResult{};
    try {
        draw(*request, *result);
    } catch (const std::exception& e) {
        result->status = TF_PDF_FAILED;
        std::snprintf(result->detail, sizeof result->detail, "%s", e.what());
    } catch (...) {
        result->status = TF_PDF_FAILED;
        std::snprintf(result->detail, sizeof result->detail, "%s", "unknown failure");
    }
}

// The entry's type is the one the program looks up.
static_assert(std::is_same_v<decltype(&tf_pdf_draw_page_v1), TfPdfDrawPage>);
