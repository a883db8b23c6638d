/*
 * Draws SVG text with librsvg onto a cairo image surface and returns the pixels as straight RGBA.
 * Parsing yields a document that owns the librsvg handle; each render draws that handle on a new
 * surface, so one parsed document can be drawn at several sizes. A failed parse, surface or draw
 * comes back as an empty optional, with the error's text dropped.
 */
#include "oracle/svg_oracle.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace tf::test {

struct RsvgDocument::Impl {
    RsvgHandle* handle = nullptr;
    ~Impl() {
        if (handle != nullptr) g_object_unref(handle);
    }
};

RsvgDocument::RsvgDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// A move leaves the source with a null impl_, which render dereferences unchecked, so a moved-from
// document may only be assigned to or destroyed.
RsvgDocument::RsvgDocument(RsvgDocument&&) noexcept = default;
RsvgDocument& RsvgDocument::operator=(RsvgDocument&&) noexcept = default;
RsvgDocument::~RsvgDocument() = default;

std::optional<RsvgDocument> RsvgDocument::parse(std::string_view svg) {
    GError* err = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &err);
    if (err != nullptr) g_error_free(err);
    if (h == nullptr) return std::nullopt;
    auto impl = std::make_unique<Impl>();
    impl->handle = h;
    return RsvgDocument(std::move(impl));
}

std::optional<lucide::RgbaImage> RsvgDocument::render(int width, int height) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // cairo reports a bad size through the surface's status, not a null pointer, and that surface
    // is destroyed too.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
    GError* err = nullptr;
    const bool ok = rsvg_handle_render_document(impl_->handle, cr, &viewport, &err) != FALSE;
    if (err != nullptr) g_error_free(err);
    cairo_destroy(cr);
    std::optional<lucide::RgbaImage> out;
    if (ok) {
        // Pending drawing must reach the memory before the pixels are read directly.
        cairo_surface_flush(surface);
        lucide::RgbaImage img;
        img.width = width;
        img.height = height;
        // The cast comes first so the product is not computed in int: 30000 x 30000 x 4 is 3.6
        // billion, past a 32-bit int.
        img.rgba.resize(static_cast<std::size_t>(width) * height * 4);
        lucide::unpremultiply_argb32(cairo_image_surface_get_data(surface), width, height,
                                     cairo_image_surface_get_stride(surface), img.rgba.data());
        out = std::move(img);
    }
    cairo_surface_destroy(surface);
    return out;
}

std::optional<lucide::RgbaImage> rsvg_rasterize(std::string_view svg, int width, int height) {
    const auto doc = RsvgDocument::parse(svg);
    if (!doc) return std::nullopt;
    return doc->render(width, height);
}

}  // namespace tf::test
