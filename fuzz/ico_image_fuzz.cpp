// The ICO decoder of the thumbnails (BMP and PNG images inside): a picture it gives has
// the pixels its size says.
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "thumbnails/image_decode.h"

namespace tf::fuzz {

int ico_image(const std::uint8_t* data, std::size_t size) {
    auto image = image_format::decode_ico(as_text(data, size));
    if (image) {
        check(image->width > 0 && image->height > 0, "a picture without pixels");
        check(image->rgba.size() == static_cast<std::size_t>(image->width) * image->height * 4,
              "a picture whose pixels do not match its size");
    }
    return 0;
}

}  // namespace tf::fuzz
