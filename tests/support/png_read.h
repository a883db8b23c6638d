#pragma once
// A PNG file read into straight RGBA rows, top to bottom (stb's reader): what a test reads
// back from a screenshot.
#include <stb/stb_image.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <vector>

namespace tf::test {

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // rows top to bottom
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

// Empty (width 0) when the file is missing or is no PNG.
inline RgbaImage read_png(const std::filesystem::path& file) {
    RgbaImage img;
    int channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &img.width, &img.height, &channels, 4);
    if (data == nullptr) return RgbaImage{};
    img.rgba.assign(data, data + static_cast<std::size_t>(img.width) * img.height * 4);
    stbi_image_free(data);
    return img;
}

}  // namespace tf::test
