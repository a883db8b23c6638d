#include "thumbnails/pdf_render.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "platform/process.h"
#include "thumbnails/pdf_module_abi.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

// The renderer keeps process-wide state (fonts, the error hook): one page is drawn at a time.
std::mutex& render_mutex() {
    static std::mutex m;
    return m;
}

constexpr const char* kModuleEntry[] = {TF_PDF_MODULE_ENTRY};

Error not_a_pdf() {
    return Error{std::string(tr("Le fichier n'est pas un PDF lisible.", "The file is not a readable PDF.")),
                 std::nullopt};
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

std::string pdf_module_file_name() { return TF_PDF_MODULE_FILE; }

std::string pdf_module_file(const std::optional<std::string>& program_folder) {
    if (program_folder) {
        const std::filesystem::path beside = path_from_utf8(*program_folder) / TF_PDF_MODULE_FILE;
        if (beside.is_absolute()) {
            const auto info = platform::stat_info(beside);
            if (info && info->type == platform::FileType::Regular) return path_utf8(beside);
        }
    }
    return path_utf8(path_from_utf8(TF_PDF_MODULE_DIR) / TF_PDF_MODULE_FILE);
}

platform::LazyLibrary& pdf_module() {
    static platform::LazyLibrary lib(pdf_module_file(platform::executable_folder()), kModuleEntry);
    return lib;
}

Result<RgbaImage> render_pdf_bytes(const std::string& bytes, std::int32_t size) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(not_a_pdf());
    auto draw_page = reinterpret_cast<TfPdfDrawPage>(pdf_module().function(0));
    if (!draw_page) return std::unexpected(pdf_module().status().error());

    // The page's size in pixels is chosen here once the module has read the page's boxes;
    // the picture starts opaque white (rows the renderer does not draw stay white).
    struct Chosen {
        std::int32_t size;
        RgbaImage out;
    } chosen{size, {}};
    const auto choose = [](void* context, const TfPdfPageInfo* info) -> TfPdfTarget {
        auto& c = *static_cast<Chosen*>(context);
        const auto box = [](const TfPdfBox& b) { return PdfBox{b.x1, b.y1, b.x2, b.y2}; };
        const PageSizePt pt = displayed_page_size(box(info->crop_box), box(info->media_box), info->rotate_degrees);
        const PdfPixelSize px = pdf_pixel_size(pt, c.size);
        try {
            c.out.rgba.assign(static_cast<std::size_t>(px.width) * static_cast<std::size_t>(px.height) * 4, 255);
        } catch (const std::bad_alloc&) {
            return TfPdfTarget{0, 0, 0, nullptr};
        }
        c.out.width = px.width;
        c.out.height = px.height;
        return TfPdfTarget{px.width, px.height, 72.0 * static_cast<double>(px.width) / pt.width, c.out.rgba.data()};
    };
    TfPdfRequest request{bytes.data(), bytes.size(), 0, &chosen, choose};
    TfPdfResult result{};
    {
        std::lock_guard lock(render_mutex());
        draw_page(&request, &result);
    }
    switch (result.status) {
        case TF_PDF_DRAWN: return std::move(chosen.out);
        case TF_PDF_NO_SUCH_PAGE:
            return std::unexpected(
                Error{std::string(tr("Le PDF n'a aucune page.", "The PDF has no page.")), std::nullopt});
        case TF_PDF_NOT_DRAWN:
        case TF_PDF_STOPPED:
            return std::unexpected(
                Error{std::string(tr("La page du PDF n'a pas pu etre dessinee.", "The PDF page could not be drawn.")),
                      std::nullopt});
        case TF_PDF_FAILED:
            return std::unexpected(Error{
                std::string(tr("La page du PDF n'a pas pu etre dessinee : ", "The PDF page could not be drawn: ")) +
                    std::string(result.detail, strnlen(result.detail, sizeof result.detail)),
                std::nullopt});
        default: return std::unexpected(not_a_pdf());
    }
}

Result<RgbaImage> render_pdf_thumbnail(const std::filesystem::path& path, std::int32_t size) {
    auto file = platform::read_whole_file(path, kMaxPdfFileBytes);
    if (!file) return std::unexpected(file.error());
    if (file->too_large)
        return std::unexpected(
            Error{std::string(tr("Fichier trop volumineux pour un apercu.", "The file is too large to preview.")),
                  std::nullopt});
    return render_pdf_bytes(file->bytes, size);
}

}  // namespace tf
