// WebP through libwebp.
#include <webp/decode.h>

#include <cstring>

#include "thumbnails/image_decode.h"
#include "thumbnails/libwebp_loader.h"

namespace tf::image_format {

Result<RgbaImage> decode_webp(std::string_view bytes) {
    if (auto loaded = libwebp_library().status(); !loaded) return std::unexpected(std::move(loaded.error()));
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    int w = 0, h = 0;
    // Reads only the header, so the size can be checked before the pixel buffer is allocated.
    if (!WebPGetInfo(data, bytes.size(), &w, &h)) return std::unexpected(undecodable("WebP", "no WebP header"));
    if (auto ok = check_image_size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)); !ok)
        return std::unexpected(ok.error());
    RgbaImage img;
    img.width = w;
    img.height = h;
    img.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    // Decodes straight into the image, without a second copy. The stride of w * 4 means rows
    // follow each other without gaps, and the buffer size lets libwebp refuse to write past the
    // end.
    if (WebPDecodeRGBAInto(data, bytes.size(), img.rgba.data(), img.rgba.size(), w * 4) == nullptr)
        return std::unexpected(undecodable("WebP", "damaged image data"));
    return img;
}

}  // namespace tf::image_format
