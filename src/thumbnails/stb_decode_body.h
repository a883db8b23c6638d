#pragma once
// The body shared by the stb_image decoders. Each stb_*.cpp compiles its own private copy
// of stb_image restricted to one format (STBI_ONLY_...), so a file of another format is
// refused; this header is included after that copy.
#include <cstring>

#include "thumbnails/image_decode.h"

namespace tf::image_format {
namespace {

Result<RgbaImage> stb_decode(std::string_view bytes, std::string_view format) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::unexpected(undecodable(format, "too large"));
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int len = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, len, &w, &h, &channels)) {
        const char* why = stbi_failure_reason();
        return std::unexpected(undecodable(format, why != nullptr ? why : "unknown"));
    }
    if (auto ok = check_image_size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)); !ok)
        return std::unexpected(ok.error());
    stbi_uc* pixels = stbi_load_from_memory(data, len, &w, &h, &channels, 4);
    if (pixels == nullptr) {
        const char* why = stbi_failure_reason();
        return std::unexpected(undecodable(format, why != nullptr ? why : "unknown"));
    }
    RgbaImage img;
    img.width = w;
    img.height = h;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    try {
        img.rgba.resize(n);
    } catch (...) {
        stbi_image_free(pixels);
        throw;
    }
    std::memcpy(img.rgba.data(), pixels, n);
    stbi_image_free(pixels);
    return img;
}

}  // namespace
}  // namespace tf::image_format
