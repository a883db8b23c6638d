// WebP pictures made by libwebp's encoder (the Linux build's: the Windows libraries hold
// libwebp's decoder only).
#include <webp/encode.h>

#include "image_fixtures.h"

namespace tf::test {

std::string webp_bytes(const Pixels& p, bool lossless) {
    std::uint8_t* data = nullptr;
    const std::size_t n = lossless ? WebPEncodeLosslessRGBA(p.rgba.data(), p.width, p.height, p.width * 4, &data)
                                   : WebPEncodeRGBA(p.rgba.data(), p.width, p.height, p.width * 4, 90.0f, &data);
    std::string out(reinterpret_cast<const char*>(data), n);
    WebPFree(data);
    return out;
}

}  // namespace tf::test
