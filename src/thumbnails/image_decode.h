#pragma once
// Decoding of the ordinary image formats into RgbaImage, the format chosen by the
// extension (png, jpg/jpeg, gif, bmp, ico, tga, tif/tiff, webp): a file whose contents
// are of another format fails. GIF gives its first frame; 16-bit and palette images
// become 8-bit RGBA, opaque where the source has no alpha; orientation tags are not
// applied. A header claiming more than kMaxImagePixels is refused before decoding.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "thumbnails/rgba_image.h"
#include "util/error.h"

namespace tf {

// The largest file the image path reads into memory.
inline constexpr std::size_t kMaxImageFileBytes = std::size_t{1} << 28;

Result<RgbaImage> decode_image_bytes(std::string_view bytes, std::string_view extension);

// Reads a regular local file (never a FIFO or a device), decodes it by its extension and
// shrinks it to fit a square of `edge` pixels (never enlarged).
Result<RgbaImage> load_image_thumbnail(const std::filesystem::path& path, std::string_view extension, int edge);

// The per-format decoders (image_decode.cpp dispatches to them).
namespace image_format {
Result<RgbaImage> decode_png(std::string_view bytes);
Result<RgbaImage> decode_jpeg(std::string_view bytes);
Result<RgbaImage> decode_gif(std::string_view bytes);
Result<RgbaImage> decode_bmp(std::string_view bytes);
Result<RgbaImage> decode_tga(std::string_view bytes);
Result<RgbaImage> decode_tiff(std::string_view bytes);
Result<RgbaImage> decode_webp(std::string_view bytes);
Result<RgbaImage> decode_ico(std::string_view bytes);

// Refuses a size that is empty or holds more than kMaxImagePixels.
Result<void> check_image_size(std::uint64_t width, std::uint64_t height);
// "The file is not a readable {format} image ({detail})." in the user's language.
Error undecodable(std::string_view format, std::string_view detail);
}  // namespace image_format

}  // namespace tf
