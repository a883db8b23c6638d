#include "thumbnails/thumb_loader.h"

#include "thumbnails/image_decode.h"
#include "thumbnails/kinds.h"
#include "thumbnails/pdf_render.h"
#include "thumbnails/raw_decode.h"
#include "thumbnails/shell_thumbnail.h"
#include "util/repaint.h"

namespace tf {

std::optional<RgbaImage> make_picture(const std::filesystem::path& path, std::string_view extension,
                                      const PictureSizes& sizes) {
    if (is_image_extension(extension)) {
        auto image = load_image_thumbnail(path, extension, sizes.image_edge);
        if (!image) return std::nullopt;
        return std::move(*image);
    }
    if (is_pdf_extension(extension)) {
        auto page = render_pdf_thumbnail(path, sizes.pdf_width);
        if (!page) return std::nullopt;
        return std::move(*page);
    }
    if (is_raw_extension(extension)) {
        auto photo = decode_raw_scoped(path, sizes.raw_box, sizes.raw_box);
        if (!photo) return std::nullopt;
        return std::move(*photo);
    }
    if (is_video_extension(extension) || is_office_document(extension)) {
        auto picture = shell_thumbnail_scoped(path, sizes.shell_size);
        // An all-zero bitmap is the shell's or ffmpeg's failure to draw: no picture.
        if (!picture || is_blank_picture(*picture)) return std::nullopt;
        return std::move(*picture);
    }
    return std::nullopt;
}

std::optional<RgbaImage> make_thumbnail_picture(const std::filesystem::path& path, std::string_view extension,
                                                std::int32_t size) {
    const int edge = size < 1 ? 1 : size;
    return make_picture(path, extension, PictureSizes{edge, size, static_cast<unsigned>(edge), size});
}

void thumb_loader_thread(LoaderInputs in) {
    std::optional<RgbaImage> picture;
    try {
        picture = make_thumbnail_picture(in.path, in.extension, in.size);
    } catch (...) {
        picture.reset();  // a decoder that threw (or ran out of memory) gave no picture
    }
    try {
        in.result_tx.send(ThumbnailResult{std::move(in.path), in.size, std::move(picture)});
    } catch (...) {
        // Out of memory while queueing: the result is lost; the slot is still freed below,
        // and the pair stays Pending on the GUI side.
    }
    if (in.in_flight) in.in_flight->fetch_sub(1);
    request_repaint();
}

}  // namespace tf
