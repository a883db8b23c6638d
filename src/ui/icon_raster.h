#pragma once
// SVG rasterisation of the icon documents on FreeType's outline stroker and anti-aliased
// rasteriser, handed out as straight (not premultiplied) white RGBA with alpha = coverage.
//
// What is read: one <svg> root (xmlns, width, height, viewBox, id, class and the painting
// attributes below) holding <path d>, <rect x y width height rx ry>, <circle cx cy r>,
// <ellipse cx cy rx ry>, <line x1 y1 x2 y2>, <polyline points> and <polygon points>; path
// data with every command (M L H V C S Q T A Z, absolute and relative); painting by fill
// and stroke ("none" or white), stroke-width, stroke-linecap (round, butt, square),
// stroke-linejoin (round, bevel, miter) and stroke-miterlimit, on the root or a shape.
// Lengths are plain numbers or "px". Anything else (another element or attribute, a
// transform, a colour other than white, a unit, text content, a bad path, a truncated
// document) makes parse() give nullopt: a document is drawn as written or not at all.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tf::lucide {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4, rows top to bottom

    std::uint8_t alpha(int x, int y) const { return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3]; }
};

// A parsed document, rendered at any size. Made on any thread; rendered on any thread
// (each thread renders with its own FreeType library).
class SvgDocument {
public:
    // nullopt when the bytes are not a document this rasteriser draws exactly.
    static std::optional<SvgDocument> parse(std::string_view svg);
    SvgDocument(SvgDocument&&) noexcept;
    SvgDocument& operator=(SvgDocument&&) noexcept;
    ~SvgDocument();
    // As rasterize_svg.
    std::optional<RgbaImage> render(int width, int height) const;
    // The width and height attributes in pixels, when the root has both.
    std::optional<std::pair<double, double>> intrinsic_size() const;

    struct Impl;

private:
    explicit SvgDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Renders the document fitted into width x height pixels (aspect ratio kept, centred).
// nullopt when the document cannot be parsed or the size is not within 1..16384.
std::optional<RgbaImage> rasterize_svg(std::string_view svg, int width, int height);

// The document's intrinsic size in pixels (at 96 dpi), when it has one.
std::optional<std::pair<double, double>> svg_intrinsic_size(std::string_view svg);

// Premultiplied native-endian ARGB32 (as cairo stores it) to straight RGBA.
void unpremultiply_argb32(const std::uint8_t* src, int width, int height, int stride, std::uint8_t* dst_rgba);

}  // namespace tf::lucide
