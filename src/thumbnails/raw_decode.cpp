/*
 * Turns a camera RAW file into an RGBA picture that fits a box, using LibRaw. decode_raw_scoped
 * starts a thread with a large stack and waits for it; that thread reads the file, lets LibRaw
 * develop it and hands back packed RGB. The caller then checks the result, adds an opaque alpha
 * and shrinks it to the box. LibRaw's calls must keep their order: open gives the dimensions,
 * these decide on half-size development, and only then come unpack and process.
 */
#include "thumbnails/raw_decode.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "platform/file_read.h"
#include "platform/thread.h"
#include "thumbnails/libraw_loader.h"
#include "util/lang.h"

namespace tf {
namespace {

Error not_raw() {
    return Error{
        std::string(tr("Le fichier n'est pas une photo RAW lisible.", "The file is not a readable RAW photo.")),
        std::nullopt};
}

// The bitmap made by LibRaw is a separate allocation with its own release call; closing the
// processor does not free it.
struct ImageFree {
    void operator()(libraw_processed_image_t* p) const { libraw_dcraw_clear_mem(p); }
};

struct ProcessorClose {
    void operator()(libraw_data_t* p) const { libraw_close(p); }
};

}  // namespace

// Both sides must be positive, since they are divisors and are cast to unsigned. A 6000 x 4000
// picture in a 256 x 256 box gets the ratio 0.0427 and becomes 256 x 171. A box side of 0 counts
// as 1.
BoxSize fit_in_box(int width, int height, unsigned max_width, unsigned max_height) {
    const unsigned mw = std::max(max_width, 1u), mh = std::max(max_height, 1u);
    if (static_cast<unsigned>(width) <= mw && static_cast<unsigned>(height) <= mh) return {width, height};
    const double ratio = std::min(static_cast<double>(mw) / width, static_cast<double>(mh) / height);
    const int w = std::max(1, static_cast<int>(std::round(width * ratio)));
    const int h = std::max(1, static_cast<int>(std::round(height * ratio)));
    return {std::min<int>(w, static_cast<int>(mw)), std::min<int>(h, static_cast<int>(mh))};
}

Result<RgbPicture> raw_decode_thread(const std::filesystem::path& path, unsigned max_width, unsigned max_height) {
    auto file = platform::read_whole_file(path, kMaxRawFileBytes);
    if (!file) return std::unexpected(file.error());
    if (file->too_large)
        return std::unexpected(
            Error{std::string(tr("Fichier trop volumineux pour un apercu.", "The file is too large to preview.")),
                  std::nullopt});
    // One processor per decode.
    std::unique_ptr<libraw_data_t, ProcessorClose> processor(libraw_init(0));
    // Null can mean that the library did not load or that it could not allocate. The loader's own
    // error is more telling, so it is returned when there is one.
    if (!processor) {
        if (auto loaded = libraw_library().status(); !loaded) return std::unexpected(std::move(loaded.error()));
        return std::unexpected(not_raw());
    }
    libraw_data_t* lr = processor.get();
    lr->params.max_raw_memory_mb = 1024;
    // LibRaw goes on reading from this buffer while it unpacks, so `file` must outlive the
    // processor; declaring it first ensures that.
    if (libraw_open_buffer(lr, file->bytes.data(), file->bytes.size()) != LIBRAW_SUCCESS)
        return std::unexpected(not_raw());
    // Half-size development when both halves still cover the fitted picture.
    const int full_w = lr->sizes.iwidth, full_h = lr->sizes.iheight;
    if (full_w <= 0 || full_h <= 0) return std::unexpected(not_raw());
    // Bit 4 of the flip value marks a quarter turn, after which the developed picture has its
    // width and height swapped.
    const bool turned = lr->sizes.flip & 4;
    const BoxSize fitted =
        turned ? fit_in_box(full_h, full_w, max_width, max_height) : fit_in_box(full_w, full_h, max_width, max_height);
    const int out_w = turned ? full_h : full_w, out_h = turned ? full_w : full_h;
    // For 6000 x 4000 fitted to 256 x 171, the halves 3000 x 2000 are enough. For 400 x 300 fitted
    // to 256 x 192, a half of 200 is too narrow and the full size is developed.
    if (out_w / 2 >= fitted.width && out_h / 2 >= fitted.height) lr->params.half_size = 1;
    if (libraw_unpack(lr) != LIBRAW_SUCCESS) return std::unexpected(not_raw());
    if (libraw_dcraw_process(lr) != LIBRAW_SUCCESS) return std::unexpected(not_raw());
    int err = 0;
    std::unique_ptr<libraw_processed_image_t, ImageFree> image(libraw_dcraw_make_mem_image(lr, &err));
    // The copy below assumes three bytes per pixel, so other layouts are refused.
    if (!image || err != LIBRAW_SUCCESS || image->type != LIBRAW_IMAGE_BITMAP || image->colors != 3 || image->bits != 8)
        return std::unexpected(not_raw());
    RgbPicture out;
    out.width = image->width;
    out.height = image->height;
    out.rgb.assign(image->data, image->data + image->data_size);
    return out;
}

Result<RgbaImage> decode_raw_scoped(const std::filesystem::path& path, unsigned max_width, unsigned max_height) {
    std::optional<Result<RgbPicture>> developed;
    const bool ran = platform::run_on_joined_thread(
        [&] {
            // Exceptions are caught inside the lambda so that none leaves the thread's body; an
            // empty `developed` tells the caller.
            try {
                developed.emplace(raw_decode_thread(path, max_width, max_height));
            } catch (...) {
                developed.reset();  // a failed allocation or a throwing decoder gives no picture
            }
        },
        kRawThreadStack);
    if (!ran || !developed) return std::unexpected(not_raw());
    if (!*developed) return std::unexpected(developed->error());
    const RgbPicture& pic = **developed;
    const std::size_t pixels = static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height);
    // Checked before the loop, which reads three bytes for each of `pixels` pixels.
    if (pic.width <= 0 || pic.height <= 0 || pic.rgb.size() < pixels * 3) return std::unexpected(not_raw());
    RgbaImage img;
    img.width = pic.width;
    img.height = pic.height;
    img.rgba.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        img.rgba[i * 4 + 0] = pic.rgb[i * 3 + 0];
        img.rgba[i * 4 + 1] = pic.rgb[i * 3 + 1];
        img.rgba[i * 4 + 2] = pic.rgb[i * 3 + 2];
        img.rgba[i * 4 + 3] = 255;
    }
    // LibRaw does not fit a box: shrink with the triangle filter, never enlarging.
    const BoxSize fitted = fit_in_box(img.width, img.height, max_width, max_height);
    if (fitted.width != img.width || fitted.height != img.height)
        return resample_triangle(img, fitted.width, fitted.height);
    return img;
}

}  // namespace tf
