#pragma once
// librsvg + cairo, the reference the program's icon rasteriser is compared with (tests and
// benchmarks only; the program does not link them). Same output form: straight RGBA.
#include <memory>
#include <optional>
#include <string_view>

#include "ui/icon_raster.h"

namespace tf::test {

class RsvgDocument {
public:
    static std::optional<RsvgDocument> parse(std::string_view svg);
    RsvgDocument(RsvgDocument&&) noexcept;
    RsvgDocument& operator=(RsvgDocument&&) noexcept;
    ~RsvgDocument();
    // Fitted into width x height (aspect ratio kept, centred).
    std::optional<lucide::RgbaImage> render(int width, int height) const;

private:
    struct Impl;
    explicit RsvgDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

std::optional<lucide::RgbaImage> rsvg_rasterize(std::string_view svg, int width, int height);

}  // namespace tf::test
