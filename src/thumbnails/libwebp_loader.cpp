// The libwebp functions the program calls, each with the library's own name and prototype
// (the header checks them), forwarding to the library opened when first used.
#include "thumbnails/libwebp_loader.h"

#include <webp/decode.h>

namespace {

#define TF_WEBP_FUNCTIONS(X) X(WebPGetInfo) X(WebPDecodeRGBAInto)

enum Index : std::size_t { TF_LAZY_INDEX(TF_WEBP_FUNCTIONS) };
constexpr const char* kNames[] = {TF_LAZY_NAMES(TF_WEBP_FUNCTIONS)};

// The library's function `f`, null when the library could not be loaded.
#define TF_WEBP(f) reinterpret_cast<decltype(&::f)>(tf::libwebp_library().function(i_##f))

using tf::platform::call_or;

}  // namespace

tf::platform::LazyLibrary& tf::libwebp_library() {
    static platform::LazyLibrary lib(TF_WEBP_SONAME, kNames);
    return lib;
}

extern "C" {

int WebPGetInfo(const uint8_t* data, size_t data_size, int* width, int* height) {
    return call_or(TF_WEBP(WebPGetInfo), 0, data, data_size, width, height);
}
uint8_t* WebPDecodeRGBAInto(const uint8_t* data, size_t data_size, uint8_t* output_buffer, size_t output_buffer_size,
                            int output_stride) {
    return call_or(TF_WEBP(WebPDecodeRGBAInto), static_cast<uint8_t*>(nullptr), data, data_size, output_buffer,
                   output_buffer_size, output_stride);
}

}  // extern "C"
