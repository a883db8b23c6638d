// The liblzma functions the zip reader calls, each with the library's own name and
// prototype (the header checks them), forwarding to the library opened when first used.
#include <lzma.h>

#include "archive/compression_loaders.h"

namespace {

#define TF_LZMA_FUNCTIONS(X) X(lzma_alone_decoder) X(lzma_stream_decoder) X(lzma_code) X(lzma_end)

enum Index : std::size_t { TF_LAZY_INDEX(TF_LZMA_FUNCTIONS) };
constexpr const char* kNames[] = {TF_LAZY_NAMES(TF_LZMA_FUNCTIONS)};

// The library's function `f`, null when the library could not be loaded.
#define TF_LZMA(f) reinterpret_cast<decltype(&::f)>(tf::lzma_library().function(i_##f))

using tf::platform::call_if;
using tf::platform::call_or;

}  // namespace

tf::platform::LazyLibrary& tf::lzma_library() {
    static platform::LazyLibrary lib(TF_LZMA_SONAME, kNames);
    return lib;
}

extern "C" {

lzma_ret lzma_alone_decoder(lzma_stream* strm, uint64_t memlimit) noexcept {
    return call_or(TF_LZMA(lzma_alone_decoder), LZMA_PROG_ERROR, strm, memlimit);
}
lzma_ret lzma_stream_decoder(lzma_stream* strm, uint64_t memlimit, uint32_t flags) noexcept {
    return call_or(TF_LZMA(lzma_stream_decoder), LZMA_PROG_ERROR, strm, memlimit, flags);
}
lzma_ret lzma_code(lzma_stream* strm, lzma_action action) noexcept {
    return call_or(TF_LZMA(lzma_code), LZMA_PROG_ERROR, strm, action);
}
void lzma_end(lzma_stream* strm) noexcept { call_if(TF_LZMA(lzma_end), strm); }

}  // extern "C"
