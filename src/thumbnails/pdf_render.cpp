#include "thumbnails/pdf_render.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/file_read.h"
#include "util/lang.h"

namespace tf {
namespace {

// The renderer keeps process-wide state (fonts, the error hook): one page is drawn at a time.
std::mutex& render_mutex() {
    static std::mutex m;
    return m;
}

void silent_errors(const std::string&, void*) {}

Error not_a_pdf() {
    return Error{std::string(tr("Le fichier n'est pas un PDF lisible.", "The file is not a readable PDF.")), std::nullopt};
}

PdfBox normalised(PdfBox b) {
    if (b.x1 > b.x2) std::swap(b.x1, b.x2);
    if (b.y1 > b.y2) std::swap(b.y1, b.y2);
    return b;
}

}  // namespace

PageSizePt displayed_page_size(PdfBox crop, PdfBox media, int rotate_degrees) {
    crop = normalised(crop);
    media = normalised(media);
    const double x1 = std::max(crop.x1, media.x1), x2 = std::min(crop.x2, media.x2);
    const double y1 = std::max(crop.y1, media.y1), y2 = std::min(crop.y2, media.y2);
    double w = x2 - x1, h = y2 - y1;
    if (!(w > 1.0 / 4096.0) || !(h > 1.0 / 4096.0)) {
        w = 612;
        h = 792;
    }
    w = std::max(w, 1.0);
    h = std::max(h, 1.0);
    int r = rotate_degrees % 360;
    if (r < 0) r += 360;
    if (r == 90 || r == 270) std::swap(w, h);
    return {w, h};
}

PdfPixelSize pdf_pixel_size(PageSizePt page, std::int32_t size) {
    const float scale = static_cast<float>(size) / std::max(static_cast<float>(page.width), 1.0f);
    const int width = std::clamp<std::int32_t>(size, 1, 65535);
    const float h = std::round(scale * std::max(static_cast<float>(page.height), 1.0f));
    const int height = static_cast<int>(std::clamp(h, 1.0f, 65535.0f));
    return {width, height};
}

Result<RgbaImage> render_pdf_bytes(const std::string& bytes, std::int32_t size) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(not_a_pdf());
    std::lock_guard lock(render_mutex());
    poppler::set_debug_error_function(silent_errors, nullptr);
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!doc || doc->is_locked()) return std::unexpected(not_a_pdf());
    if (doc->pages() < 1)
        return std::unexpected(Error{std::string(tr("Le PDF n'a aucune page.", "The PDF has no page.")), std::nullopt});
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    if (!page) return std::unexpected(not_a_pdf());

    const auto box = [](const poppler::rectf& r) { return PdfBox{r.left(), r.top(), r.right(), r.bottom()}; };
    int rotate = 0;
    switch (page->orientation()) {
        case poppler::page::landscape: rotate = 90; break;
        case poppler::page::upside_down: rotate = 180; break;
        case poppler::page::seascape: rotate = 270; break;
        default: break;
    }
    const PageSizePt pt =
        displayed_page_size(box(page->page_rect(poppler::crop_box)), box(page->page_rect(poppler::media_box)), rotate);
    const PdfPixelSize px = pdf_pixel_size(pt, size);
    const double dpi = 72.0 * static_cast<double>(px.width) / pt.width;

    poppler::page_renderer renderer;
    renderer.set_paper_color(0xffffffff);
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    poppler::image drawn = renderer.render_page(page.get(), dpi, dpi, 0, 0, px.width, px.height);

    RgbaImage out;
    out.width = px.width;
    out.height = px.height;
    out.rgba.assign(static_cast<std::size_t>(px.width) * static_cast<std::size_t>(px.height) * 4, 255);
    if (drawn.is_valid() && drawn.format() == poppler::image::format_argb32) {
        // ARGB32 is one native 32-bit word per pixel (0xAARRGGBB); the background is opaque,
        // so every pixel the renderer drew is too. Rows it did not draw stay white.
        const int rows = std::min(drawn.height(), px.height);
        const int cols = std::min(drawn.width(), px.width);
        const char* base = drawn.const_data();
        for (int y = 0; y < rows; ++y) {
            const char* row = base + static_cast<std::size_t>(y) * static_cast<std::size_t>(drawn.bytes_per_row());
            std::uint8_t* dst = out.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(px.width) * 4;
            for (int x = 0; x < cols; ++x) {
                std::uint32_t v;
                std::memcpy(&v, row + static_cast<std::size_t>(x) * 4, 4);
                dst[x * 4 + 0] = static_cast<std::uint8_t>(v >> 16);
                dst[x * 4 + 1] = static_cast<std::uint8_t>(v >> 8);
                dst[x * 4 + 2] = static_cast<std::uint8_t>(v);
                dst[x * 4 + 3] = 255;
            }
        }
    } else {
        return std::unexpected(Error{std::string(tr("La page du PDF n'a pas pu etre dessinee.",
                                                    "The PDF page could not be drawn.")),
                                     std::nullopt});
    }
    return out;
}

Result<RgbaImage> render_pdf_thumbnail(const std::filesystem::path& path, std::int32_t size) {
    auto file = platform::read_whole_file(path, kMaxPdfFileBytes);
    if (!file) return std::unexpected(file.error());
    if (file->too_large)
        return std::unexpected(
            Error{std::string(tr("Fichier trop volumineux pour un apercu.", "The file is too large to preview.")), std::nullopt});
    return render_pdf_bytes(file->bytes, size);
}

}  // namespace tf
