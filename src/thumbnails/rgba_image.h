#pragma once
// The picture every thumbnail renderer returns: rows top to bottom, four 8-bit components
// per pixel (R, G, B, A), alpha not premultiplied.
#include <cstdint>
#include <vector>

namespace tf {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

    const std::uint8_t* pixel(int x, int y) const {
        return rgba.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    }
};

// True when the picture shows nothing: no pixel at all, or every pixel's colour zero with
// no alpha of its own (alpha the same everywhere, 0 or 255). A shell thumbnail or a video
// frame that comes back so is a failure to draw, not a black square to show.
bool is_blank_picture(const RgbaImage& image);

// The largest picture a decoder accepts, in pixels (2^28): a header claiming more is
// refused before any pixel memory is taken.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 28;

// The size an image of `width` x `height` is shrunk to so that it fits a square of
// `edge` pixels: unchanged when neither side is larger than `edge` (never enlarged),
// else both sides scaled by the same ratio, rounded half away from zero, at least 1.
struct ImageSize {
    int width = 0;
    int height = 0;
    bool operator==(const ImageSize&) const = default;
};
ImageSize fitted_size(int width, int height, int edge);

// Resamples to `width` x `height` with a triangle filter widened by the reduction factor
// (every source pixel contributes), vertically then horizontally.
RgbaImage resample_triangle(const RgbaImage& source, int width, int height);

// The image fitted into a square of `edge` pixels (see fitted_size): moved through as it
// is when it already fits.
RgbaImage shrink_to_edge(RgbaImage image, int edge);

}  // namespace tf
