#pragma once
// The body of one thumbnail loader: makes the picture of one (path, size) request by the
// file's kind, sends it to the GUI thread, frees its slot and asks for a repaint.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "thumbnails/rgba_image.h"
#include "thumbnails/thumbnail_cache.h"
#include "util/channel.h"

namespace tf {

struct LoaderInputs {
    std::filesystem::path path;
    std::string extension;  // lower case
    std::int32_t size = 0;
    Sender<ThumbnailResult> result_tx;
    std::shared_ptr<std::atomic<std::uint64_t>> in_flight;
};

// The sizes a picture is made at, by kind: the square an image is fitted into, the width
// of a PDF page, the box of a camera RAW photo, the square of a video or office picture.
struct PictureSizes {
    int image_edge = 1;
    std::int32_t pdf_width = 1;
    unsigned raw_box = 1;
    std::int32_t shell_size = 1;
};

// The picture of a file by the first kind its extension has, at those sizes; nothing for a
// kind without a picture or a file that cannot be read.
std::optional<RgbaImage> make_picture(const std::filesystem::path& path, std::string_view extension,
                                      const PictureSizes& sizes);

// The picture for a request, by the first kind the extension has: images decoded here,
// PDF first pages, camera RAW photos, and pictures of videos and office documents by
// their renderers. Nothing for a kind without a picture or a file that cannot be read.
std::optional<RgbaImage> make_thumbnail_picture(const std::filesystem::path& path, std::string_view extension,
                                                std::int32_t size);

// Sends exactly one result, then decrements the in-flight counter, then asks for a
// repaint, whatever the renderer did (an exception or a failed allocation is no picture).
void thumb_loader_thread(LoaderInputs in);

}  // namespace tf
