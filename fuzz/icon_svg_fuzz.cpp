// The icon rasteriser's SVG reader: an icon document drawn at two sizes.
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "ui/icon_raster.h"

namespace tf::fuzz {

int icon_svg(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);
    for (const int edge : {16, 48}) {
        if (auto image = lucide::rasterize_svg(text, edge, edge)) {
            check(image->width == edge && image->height == edge, "a picture of another size");
            check(image->rgba.size() == static_cast<std::size_t>(edge) * edge * 4, "pixels missing");
        }
    }
    (void)lucide::svg_intrinsic_size(text);  // a size or none
    return 0;
}

}  // namespace tf::fuzz
