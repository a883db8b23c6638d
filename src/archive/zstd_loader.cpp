// The libzstd functions the zip reader calls, each with the library's own name and
// prototype (the header checks them), forwarding to the library opened when first used.
#include <zstd.h>

#include "archive/compression_loaders.h"

namespace {

#define TF_ZSTD_FUNCTIONS(X) X(ZSTD_createDStream) X(ZSTD_freeDStream) X(ZSTD_decompressStream) X(ZSTD_isError)

enum Index : std::size_t { TF_LAZY_INDEX(TF_ZSTD_FUNCTIONS) };
constexpr const char* kNames[] = {TF_LAZY_NAMES(TF_ZSTD_FUNCTIONS)};

// The library's function `f`, null when the library could not be loaded.
#define TF_ZSTD(f) reinterpret_cast<decltype(&::f)>(tf::zstd_library().function(i_##f))

using tf::platform::call_or;

// What a stream function gives when the library is not there: an error code.
constexpr size_t kNotLoaded = static_cast<size_t>(-1);

}  // namespace

tf::platform::LazyLibrary& tf::zstd_library() {
    static platform::LazyLibrary lib(TF_ZSTD_SONAME, kNames);
    return lib;
}

extern "C" {

ZSTD_DStream* ZSTD_createDStream(void) {
    return call_or(TF_ZSTD(ZSTD_createDStream), static_cast<ZSTD_DStream*>(nullptr));
}
size_t ZSTD_freeDStream(ZSTD_DStream* zds) { return call_or(TF_ZSTD(ZSTD_freeDStream), size_t{0}, zds); }
size_t ZSTD_decompressStream(ZSTD_DStream* zds, ZSTD_outBuffer* output, ZSTD_inBuffer* input) {
    return call_or(TF_ZSTD(ZSTD_decompressStream), kNotLoaded, zds, output, input);
}
unsigned ZSTD_isError(size_t code) { return call_or(TF_ZSTD(ZSTD_isError), 1u, code); }

}  // extern "C"
