/*
 * Turns encoded image bytes into RGBA pixels by passing them to the decoder that matches the
 * extension, and builds small previews from files on disk. For a preview, the file is read up to a
 * size limit, decoded, then shrunk, and the first step that fails ends the work with its error.
 * The size check and the error text used by the format decoders are here too.
 */
#include "thumbnails/image_decode.h"

#include <fmt/format.h>

#include "platform/file_read.h"
#include "util/lang.h"

namespace tf {
namespace image_format {

Result<void> check_image_size(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0)
        return std::unexpected(Error{std::string(tr("Image vide.", "The image is empty.")), std::nullopt});
    // Each side is tested alone before the product, because two huge 64-bit values could multiply
    // to a small wrapped number, as 2^63 times 2 gives 0.
    if (width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels)
        return std::unexpected(Error{fmt::format(fmt::runtime(tr("Image trop grande ({} x {} pixels).",
                                                                 "The image is too large ({} x {} pixels).")),
                                                 width, height),
                                     std::nullopt});
    return {};
}

Error undecodable(std::string_view format, std::string_view detail) {
    return Error{fmt::format(fmt::runtime(tr("Le fichier n'est pas une image {} lisible ({}).",
                                             "The file is not a readable {} image ({}).")),
                             format, detail),
                 std::nullopt};
}

}  // namespace image_format

// The comparison is exact, so "PNG" in capitals ends in the unknown-format error.
Result<RgbaImage> decode_image_bytes(std::string_view bytes, std::string_view ext) {
    using namespace image_format;
    if (ext == "png") return decode_png(bytes);
    if (ext == "jpg" || ext == "jpeg") return decode_jpeg(bytes);
    if (ext == "gif") return decode_gif(bytes);
    if (ext == "bmp") return decode_bmp(bytes);
    if (ext == "ico") return decode_ico(bytes);
    if (ext == "tga") return decode_tga(bytes);
    if (ext == "tif" || ext == "tiff") return decode_tiff(bytes);
    if (ext == "webp") return decode_webp(bytes);
    return std::unexpected(Error{
        fmt::format(fmt::runtime(tr("Format d'image inconnu : {}", "Unknown image format: {}")), ext), std::nullopt});
}

Result<RgbaImage> load_image_thumbnail(const std::filesystem::path& path, std::string_view extension, int edge) {
    auto file = platform::read_whole_file(path, kMaxImageFileBytes);
    if (!file) return std::unexpected(file.error());
    // An oversized file is reported through a flag on a successful read, so it needs its own test
    // after the error check.
    if (file->too_large)
        return std::unexpected(
            Error{std::string(tr("Fichier trop volumineux pour un apercu.", "The file is too large to preview.")),
                  std::nullopt});
    auto image = decode_image_bytes(file->bytes, extension);
    if (!image) return image;
    file->bytes = std::string();  // the encoded bytes are not needed while shrinking
    return shrink_to_edge(std::move(*image), edge);
}

}  // namespace tf
