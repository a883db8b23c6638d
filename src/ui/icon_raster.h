#pragma once
// SVG rasterisation with librsvg into a cairo ARGB32 surface, handed out as straight
// (not premultiplied) RGBA bytes. Serves the icon set and the SVG image
// loader of the previews.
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

// A parsed document, rendered at any size. Made on any thread; used by one thread at a time.
class SvgDocument {
public:
    // nullopt when the bytes are not a document.
    static std::optional<SvgDocument> parse(std::string_view svg);
    SvgDocument(SvgDocument&&) noexcept;
    SvgDocument& operator=(SvgDocument&&) noexcept;
    ~SvgDocument();
    // As rasterize_svg.
    std::optional<RgbaImage> render(int width, int height) const;

private:
    struct Impl;
    explicit SvgDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Renders the document fitted into width x height pixels (aspect ratio kept, centred).
// nullopt when the document cannot be parsed or the size is not positive.
std::optional<RgbaImage> rasterize_svg(std::string_view svg, int width, int height);

// The document's intrinsic size in pixels (at 96 dpi), when it has one.
std::optional<std::pair<double, double>> svg_intrinsic_size(std::string_view svg);

// Premultiplied native-endian ARGB32 (cairo) to straight RGBA, in place semantics.
void unpremultiply_argb32(const std::uint8_t* src, int width, int height, int stride,
                          std::uint8_t* dst_rgba);

}  // namespace tf::lucide
