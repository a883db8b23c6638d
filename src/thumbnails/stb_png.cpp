// stb_image restricted to PNG.
#define STBI_ONLY_PNG
#include "thumbnails/stb_image_impl.h"

#include "thumbnails/stb_decode_body.h"

namespace tf::image_format {

Result<RgbaImage> decode_png(std::string_view bytes) {
    // The size in the header first: the decoder's own refusal of a huge size reads as an
    // unknown format.
    if (bytes.size() >= 24 && bytes.substr(12, 4) == "IHDR") {
        auto be32 = [&](std::size_t at) {
            std::uint32_t v = 0;
            for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
            return v;
        };
        if (auto ok = check_image_size(be32(16), be32(20)); !ok) return std::unexpected(ok.error());
    }
    return stb_decode(bytes, "PNG");
}

}  // namespace tf::image_format
