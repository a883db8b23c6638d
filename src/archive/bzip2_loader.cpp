// The libbz2 functions the zip reader calls, each with the library's own name and
// prototype (the header checks them), forwarding to the library opened when first used.
#include <bzlib.h>

#include "archive/compression_loaders.h"

namespace {

#define TF_BZIP2_FUNCTIONS(X) X(BZ2_bzDecompressInit) X(BZ2_bzDecompress) X(BZ2_bzDecompressEnd)

enum Index : std::size_t { TF_LAZY_INDEX(TF_BZIP2_FUNCTIONS) };
constexpr const char* kNames[] = {TF_LAZY_NAMES(TF_BZIP2_FUNCTIONS)};

// The library's function `f`, null when the library could not be loaded.
#define TF_BZIP2(f) reinterpret_cast<decltype(&::f)>(tf::bzip2_library().function(i_##f))

using tf::platform::call_or;

}  // namespace

tf::platform::LazyLibrary& tf::bzip2_library() {
    static platform::LazyLibrary lib(TF_BZIP2_SONAME, kNames);
    return lib;
}

extern "C" {

int BZ2_bzDecompressInit(bz_stream* strm, int verbosity, int small) {
    return call_or(TF_BZIP2(BZ2_bzDecompressInit), int{BZ_CONFIG_ERROR}, strm, verbosity, small);
}
int BZ2_bzDecompress(bz_stream* strm) { return call_or(TF_BZIP2(BZ2_bzDecompress), int{BZ_CONFIG_ERROR}, strm); }
int BZ2_bzDecompressEnd(bz_stream* strm) { return call_or(TF_BZIP2(BZ2_bzDecompressEnd), int{BZ_CONFIG_ERROR}, strm); }

}  // extern "C"
