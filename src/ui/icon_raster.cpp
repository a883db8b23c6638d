#include "ui/icon_raster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tf::lucide {
namespace {

struct HandleDeleter {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleDeleter>;

Handle load(std::string_view svg) {
    GError* err = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()),
                                              svg.size(), &err);
    if (err != nullptr) g_error_free(err);
    return Handle(h);
}

}  // namespace

void unpremultiply_argb32(const std::uint8_t* src, int width, int height, int stride,
                          std::uint8_t* dst) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = src + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p;
            std::memcpy(&p, row + x * 4, 4);
            const std::uint32_t a = p >> 24;
            std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (a == 0) {
                r = g = b = 0;
            } else if (a < 255) {
                r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
            }
            dst[0] = static_cast<std::uint8_t>(r);
            dst[1] = static_cast<std::uint8_t>(g);
            dst[2] = static_cast<std::uint8_t>(b);
            dst[3] = static_cast<std::uint8_t>(a);
            dst += 4;
        }
    }
}

struct SvgDocument::Impl {
    Handle handle;
};

SvgDocument::SvgDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SvgDocument::SvgDocument(SvgDocument&&) noexcept = default;
SvgDocument& SvgDocument::operator=(SvgDocument&&) noexcept = default;
SvgDocument::~SvgDocument() = default;

std::optional<SvgDocument> SvgDocument::parse(std::string_view svg) {
    Handle h = load(svg);
    if (!h) return std::nullopt;
    return SvgDocument(std::make_unique<Impl>(Impl{std::move(h)}));
}

std::optional<RgbaImage> rasterize_svg(std::string_view svg, int width, int height) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return std::nullopt;
    const std::optional<SvgDocument> doc = SvgDocument::parse(svg);
    if (!doc) return std::nullopt;
    return doc->render(width, height);
}

std::optional<RgbaImage> SvgDocument::render(int width, int height) const {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return std::nullopt;
    RsvgHandle* h = impl_->handle.get();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
    GError* err = nullptr;
    const bool ok = rsvg_handle_render_document(h, cr, &viewport, &err) != FALSE;
    if (err != nullptr) g_error_free(err);
    cairo_destroy(cr);
    std::optional<RgbaImage> out;
    if (ok) {
        cairo_surface_flush(surface);
        RgbaImage img;
        img.width = width;
        img.height = height;
        img.rgba.resize(static_cast<std::size_t>(width) * height * 4);
        unpremultiply_argb32(cairo_image_surface_get_data(surface), width, height,
                             cairo_image_surface_get_stride(surface), img.rgba.data());
        out = std::move(img);
    }
    cairo_surface_destroy(surface);
    return out;
}

std::optional<std::pair<double, double>> svg_intrinsic_size(std::string_view svg) {
    Handle h = load(svg);
    if (!h) return std::nullopt;
    double w = 0, h2 = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(h.get(), &w, &h2) == FALSE) return std::nullopt;
    return std::pair{w, h2};
}

}  // namespace tf::lucide
