// The libtiff functions the program calls, each with the library's own name and prototype
// (the header checks them), forwarding to the library opened when first used.
#include "thumbnails/libtiff_loader.h"

#include <tiffio.h>

#include <cstdarg>

namespace {

// TIFFGetField reads its arguments through TIFFVGetField, which is looked up in its place.
// clang-format off
#define TF_TIFF_FUNCTIONS(X)                                                                       \
    X(TIFFClientOpen) X(TIFFClose) X(TIFFVGetField) X(TIFFRGBAImageOK) X(TIFFReadRGBAImageOriented) \
    X(TIFFSetErrorHandler) X(TIFFSetWarningHandler)
// clang-format on

enum Index : std::size_t { TF_LAZY_INDEX(TF_TIFF_FUNCTIONS) };
constexpr const char* kNames[] = {TF_LAZY_NAMES(TF_TIFF_FUNCTIONS)};

// The library's function `f`, null when the library could not be loaded.
#define TF_TIFF(f) reinterpret_cast<decltype(&::f)>(tf::libtiff_library().function(i_##f))

using tf::platform::call_if;
using tf::platform::call_or;

}  // namespace

tf::platform::LazyLibrary& tf::libtiff_library() {
    static platform::LazyLibrary lib(TF_TIFF_SONAME, kNames);
    return lib;
}

extern "C" {

TIFF* TIFFClientOpen(const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read,
                     TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                     TIFFMapFileProc map, TIFFUnmapFileProc unmap) {
    return call_or(TF_TIFF(TIFFClientOpen), static_cast<TIFF*>(nullptr), name, mode, handle, read, write, seek, close,
                   size, map, unmap);
}
void TIFFClose(TIFF* tif) { call_if(TF_TIFF(TIFFClose), tif); }
int TIFFGetField(TIFF* tif, uint32_t tag, ...) {
    auto f = TF_TIFF(TIFFVGetField);
    if (!f) return 0;
    va_list args;
    va_start(args, tag);
    const int r = f(tif, tag, args);
    va_end(args);
    return r;
}
int TIFFRGBAImageOK(TIFF* tif, char message[1024]) {
    if (auto f = TF_TIFF(TIFFRGBAImageOK)) return f(tif, message);
    if (message) message[0] = '\0';
    return 0;
}
int TIFFReadRGBAImageOriented(TIFF* tif, uint32_t w, uint32_t h, uint32_t* raster, int orientation, int stop) {
    return call_or(TF_TIFF(TIFFReadRGBAImageOriented), 0, tif, w, h, raster, orientation, stop);
}
TIFFErrorHandler TIFFSetErrorHandler(TIFFErrorHandler handler) {
    return call_or(TF_TIFF(TIFFSetErrorHandler), TIFFErrorHandler{nullptr}, handler);
}
TIFFErrorHandler TIFFSetWarningHandler(TIFFErrorHandler handler) {
    return call_or(TF_TIFF(TIFFSetWarningHandler), TIFFErrorHandler{nullptr}, handler);
}

}  // extern "C"
