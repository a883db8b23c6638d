// TIFF through libtiff, read from memory.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "thumbnails/image_decode.h"
#include "thumbnails/libtiff_loader.h"

namespace tf::image_format {
namespace {

// The client data behind libtiff's callbacks. It only views the caller's bytes, which must outlive
// the TIFF handle; `at` may lie past the end after a seek.
struct MemoryFile {
    std::string_view bytes;
    toff_t at = 0;
};

// Copies what is left when fewer than n bytes remain: with 10 bytes and `at` at 8, a request for 4
// returns 2. At or past the end it returns 0, which also keeps the subtraction below from
// wrapping.
tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    if (n <= 0 || f->at >= f->bytes.size()) return 0;
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), f->bytes.size() - f->at);
    std::memcpy(buf, f->bytes.data() + f->at, count);
    f->at += count;
    return static_cast<tmsize_t>(count);
}
tmsize_t mem_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = f->at;
    else if (whence == SEEK_END) base = f->bytes.size();
    // toff_t is unsigned, so a negative offset arrives as a huge value and the addition wraps to
    // the right position. The result is not clamped; mem_read handles a position past the end.
    f->at = base + off;
    return f->at;
}
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemoryFile*>(h)->bytes.size(); }
// Returning 0 means no mapping is offered, so libtiff goes through mem_read; the "m" in the open
// mode asks for the same.
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

// libtiff writes its messages to standard error by default: a damaged file says nothing.
void silence_libtiff() {
    // The handlers are global to libtiff and loaders run on several threads, so they are set once.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

}  // namespace

Result<RgbaImage> decode_tiff(std::string_view bytes) {
    if (auto loaded = libtiff_library().status(); !loaded) return std::unexpected(std::move(loaded.error()));
    silence_libtiff();
    MemoryFile mem{bytes, 0};
    TIFF* tif =
        TIFFClientOpen("memory", "rm", &mem, mem_read, mem_write, mem_seek, mem_close, mem_size, mem_map, mem_unmap);
    if (tif == nullptr) return std::unexpected(undecodable("TIFF", "no TIFF header"));
    // Declared after `mem`, so it is destroyed first: TIFFClose still finds the client data alive
    // on each return path.
    struct Closer {
        TIFF* t;
        ~Closer() { TIFFClose(t); }
    } closer{tif};
    std::uint32_t w = 0, h = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) != 1)
        return std::unexpected(undecodable("TIFF", "no image size"));
    // Checked before the raster is allocated, since both numbers come straight from the file.
    if (auto ok = check_image_size(w, h); !ok) return std::unexpected(ok.error());
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) return std::unexpected(undecodable("TIFF", message));
    // Top-left orientation puts the top row first, as RgbaImage needs. The final 0 tells libtiff
    // to go on after a read error instead of stopping at it.
    if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) != 1)
        return std::unexpected(undecodable("TIFF", "damaged image data"));
    RgbaImage img;
    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    img.rgba.resize(raster.size() * 4);
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint32_t p = raster[i];
        img.rgba[i * 4 + 0] = static_cast<std::uint8_t>(TIFFGetR(p));
        img.rgba[i * 4 + 1] = static_cast<std::uint8_t>(TIFFGetG(p));
        img.rgba[i * 4 + 2] = static_cast<std::uint8_t>(TIFFGetB(p));
        img.rgba[i * 4 + 3] = static_cast<std::uint8_t>(TIFFGetA(p));
        // The RGBA interface gives colour multiplied by alpha: undo it.
        const unsigned a = img.rgba[i * 4 + 3];
        // Alpha 0 would divide by zero and 255 changes nothing. Adding a / 2 rounds to nearest:
        // colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap catches a colour above
        // its alpha, such as 200 at 100, which would give 510.
        if (a != 0 && a != 255)
            for (std::size_t c = 0; c < 3; ++c)
                img.rgba[i * 4 + c] =
                    static_cast<std::uint8_t>(std::min(255u, (img.rgba[i * 4 + c] * 255u + a / 2) / a));
    }
    return img;
}

}  // namespace tf::image_format
