#pragma once
// Camera RAW photos developed with LibRaw's default pipeline into 8-bit sRGB, no larger
// than a box and never enlarged.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "thumbnails/rgba_image.h"
#include "util/error.h"

namespace tf {

// The largest RAW file read into memory.
inline constexpr std::size_t kMaxRawFileBytes = std::size_t{1} << 30;
// The stack of the thread a RAW photo is developed on.
inline constexpr std::size_t kRawThreadStack = std::size_t{128} << 20;

// A developed picture: width x height pixels of R, G, B, rows top to bottom.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The size `width` x `height` takes in a `max_width` x `max_height` box: unchanged when it
// fits, else scaled by one ratio, each side rounded half away from zero and at least 1.
struct BoxSize {
    int width = 0;
    int height = 0;
};
BoxSize fit_in_box(int width, int height, unsigned max_width, unsigned max_height);

// Develops the RAW file at `path` (a regular file) on a thread of its own with a 128 MiB
// stack, waited for. Error: the thread could not start, the file cannot be read or is no
// RAW photo LibRaw develops, or the result is empty or short.
Result<RgbaImage> decode_raw_scoped(const std::filesystem::path& path, unsigned max_width, unsigned max_height);

// The body of that thread.
Result<RgbPicture> raw_decode_thread(const std::filesystem::path& path, unsigned max_width, unsigned max_height);

}  // namespace tf
