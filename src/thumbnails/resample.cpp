/*
 * Computes fitted sizes, resamples RGBA pictures with a triangle filter and recognises blank ones.
 * shrink_to_edge asks fitted_size for the target and resamples only if it differs. The resampling
 * works on one axis at a time: triangle_taps lists the source samples and weights behind each
 * output sample, the vertical pass fills a float buffer, and the horizontal pass reads that buffer
 * and rounds to bytes.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "thumbnails/rgba_image.h"

namespace tf {
namespace {

// The weights of one output sample: the first source index and one weight per source
// sample from there, summing to 1.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

// Triangle filter from `in` samples to `out` samples (out <= in or not): the filter's
// half-width is 1 source sample, times the reduction factor when shrinking.
std::vector<Taps> triangle_taps(int in, int out) {
    // Source samples per output sample. Going from 4 to 2 gives scale 2 and support 2; output 0
    // has its centre at 1.0 and takes sources 0 to 2 with weights 0.75, 0.75 and 0.25, which
    // become 0.43, 0.43 and 0.14.
    const double scale = static_cast<double>(in) / static_cast<double>(out);
    const double support = std::max(1.0, scale);
    std::vector<Taps> taps(static_cast<std::size_t>(out));
    for (int i = 0; i < out; ++i) {
        const double centre = (static_cast<double>(i) + 0.5) * scale;
        int lo = static_cast<int>(std::floor(centre - support));
        int hi = static_cast<int>(std::ceil(centre + support));
        // The window is cut at the picture's edges, so that `first` plus any weight index stays a
        // valid source index.
        lo = std::max(lo, 0);
        hi = std::min(hi, in);
        Taps& t = taps[static_cast<std::size_t>(i)];
        t.first = lo;
        double sum = 0.0;
        for (int j = lo; j < hi; ++j) {
            const double d = std::abs((static_cast<double>(j) + 0.5) - centre) / support;
            const double w = std::max(0.0, 1.0 - d);
            t.weights.push_back(static_cast<float>(w));
            sum += w;
        }
        if (sum <= 0.0) {
            // Cannot happen for out >= 1, kept so a sample is never black: the nearest one.
            t.first = std::clamp(static_cast<int>(centre), 0, in - 1);
            t.weights.assign(1, 1.0f);
            continue;
        }
        // Dividing by the sum makes up for the weights lost at the edges; without it the borders
        // would come out darker.
        for (float& w : t.weights) w = static_cast<float>(w / sum);
    }
    return taps;
}

// Rounds to nearest, and the clamp absorbs small float errors that would otherwise wrap, such as
// 256 turning into 0.
std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

// The minimum of 1 matters for thin pictures: 1000 x 3 with edge 128 has the ratio 0.128, and 3
// would round to 0.
ImageSize fitted_size(int width, int height, int edge) {
    if (edge < 1) edge = 1;
    if (width <= edge && height <= edge) return {width, height};
    const double ratio = std::min(static_cast<double>(edge) / width, static_cast<double>(edge) / height);
    auto side = [&](int v) { return std::max(1, static_cast<int>(std::round(static_cast<double>(v) * ratio))); };
    return {side(width), side(height)};
}

// All sizes must be at least 1 and `src.rgba` must hold the full picture, as nothing is checked
// here.
RgbaImage resample_triangle(const RgbaImage& src, int width, int height) {
    // Vertical pass: src.width x height, in floats.
    const std::vector<Taps> vt = triangle_taps(src.height, height);
    const std::size_t sw = static_cast<std::size_t>(src.width);
    // Zero-filled because the pass adds into it. Values stay in float between the passes, so
    // rounding happens only once.
    std::vector<float> mid(sw * static_cast<std::size_t>(height) * 4, 0.0f);
    for (int y = 0; y < height; ++y) {
        const Taps& t = vt[static_cast<std::size_t>(y)];
        float* out = mid.data() + static_cast<std::size_t>(y) * sw * 4;
        for (std::size_t k = 0; k < t.weights.size(); ++k) {
            const float w = t.weights[k];
            const std::uint8_t* in = src.rgba.data() + static_cast<std::size_t>(t.first + static_cast<int>(k)) * sw * 4;
            // Adds a whole source row at a time, which reads memory in order instead of jumping
            // down a column.
            for (std::size_t i = 0; i < sw * 4; ++i) out[i] += w * static_cast<float>(in[i]);
        }
    }
    // Horizontal pass.
    const std::vector<Taps> ht = triangle_taps(src.width, width);
    RgbaImage dst;
    dst.width = width;
    dst.height = height;
    dst.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        const float* row = mid.data() + static_cast<std::size_t>(y) * sw * 4;
        std::uint8_t* out = dst.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            const Taps& t = ht[static_cast<std::size_t>(x)];
            float acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const float* p = row + static_cast<std::size_t>(t.first + static_cast<int>(k)) * 4;
                const float w = t.weights[k];
                for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
            }
            for (int c = 0; c < 4; ++c)
                out[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)] = to_byte(acc[c]);
        }
    }
    return dst;
}

// Taken by value so that a picture that already fits is moved out again without copying its
// pixels.
RgbaImage shrink_to_edge(RgbaImage image, int edge) {
    const ImageSize to = fitted_size(image.width, image.height, edge);
    if (to.width == image.width && to.height == image.height) return image;
    return resample_triangle(image, to.width, to.height);
}

bool is_blank_picture(const RgbaImage& image) {
    const std::vector<std::uint8_t>& px = image.rgba;
    if (image.width <= 0 || image.height <= 0 || px.size() < 4) return true;
    // The first pixel's alpha is the reference for the rest. A value between 0 and 255 counts as
    // real content, so a uniform black at alpha 128 is not blank.
    const std::uint8_t alpha = px[3];
    if (alpha != 0 && alpha != 255) return false;
    for (std::size_t i = 0; i + 3 < px.size(); i += 4)
        if (px[i] != 0 || px[i + 1] != 0 || px[i + 2] != 0 || px[i + 3] != alpha) return false;
    return true;
}

}  // namespace tf
