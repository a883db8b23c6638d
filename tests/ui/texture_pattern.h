#pragma once
// The test images of the padded textures' cases.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tf::ui::test_pattern {

// A test image whose every pixel differs from its neighbours and whose edges differ from
// each other, so that a shifted sample or an edge mixed with anything else shows.
inline std::vector<std::uint8_t> pattern(int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(x == 0 ? 255 : 20 + x * 17 % 200);
            p[1] = static_cast<std::uint8_t>(y == 0 ? 255 : 30 + y * 23 % 200);
            p[2] = static_cast<std::uint8_t>(x == width - 1 ? 250 : y == height - 1 ? 5 : (x * 7 + y * 13) % 256);
            p[3] = static_cast<std::uint8_t>(x == width - 1 || y == height - 1 ? 255 : 120 + (x + y) % 100);
        }
    return rgba;
}

inline std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
    const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace tf::ui::test_pattern
