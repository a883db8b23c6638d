#pragma once
// A picture the system gives as pixels: rows from top to bottom, four 8-bit components per
// pixel (R, G, B, A), alpha straight (not premultiplied).
#include <cstdint>
#include <vector>

namespace tf::platform {

struct RgbaPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

}  // namespace tf::platform
