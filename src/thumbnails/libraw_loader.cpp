// The functions of LibRaw's C interface the program calls, each with the library's own
// name and prototype (the header checks them), forwarding to the library opened when
// first used.
#include "thumbnails/libraw_loader.h"

#include <libraw/libraw.h>

namespace {

// clang-format off
#define TF_LIBRAW_FUNCTIONS(X)                                                                    \
    X(libraw_init) X(libraw_open_buffer) X(libraw_unpack) X(libraw_dcraw_process)                 \
    X(libraw_dcraw_make_mem_image) X(libraw_dcraw_clear_mem) X(libraw_close)
// clang-format on

enum Index : std::size_t { TF_LAZY_INDEX(TF_LIBRAW_FUNCTIONS) };
constexpr const char* kNames[] = {TF_LAZY_NAMES(TF_LIBRAW_FUNCTIONS)};

// The library's function `f`, null when the library could not be loaded.
#define TF_LIBRAW(f) reinterpret_cast<decltype(&::f)>(tf::libraw_library().function(i_##f))

using tf::platform::call_if;
using tf::platform::call_or;

}  // namespace

tf::platform::LazyLibrary& tf::libraw_library() {
    static platform::LazyLibrary lib(TF_LIBRAW_SONAME, kNames);
    return lib;
}

extern "C" {

libraw_data_t* libraw_init(unsigned int flags) { return call_or(TF_LIBRAW(libraw_init), nullptr, flags); }
int libraw_open_buffer(libraw_data_t* lr, void* buffer, size_t size) {
    return call_or(TF_LIBRAW(libraw_open_buffer), int{LIBRAW_UNSPECIFIED_ERROR}, lr, buffer, size);
}
int libraw_unpack(libraw_data_t* lr) { return call_or(TF_LIBRAW(libraw_unpack), int{LIBRAW_UNSPECIFIED_ERROR}, lr); }
int libraw_dcraw_process(libraw_data_t* lr) {
    return call_or(TF_LIBRAW(libraw_dcraw_process), int{LIBRAW_UNSPECIFIED_ERROR}, lr);
}
libraw_processed_image_t* libraw_dcraw_make_mem_image(libraw_data_t* lr, int* errc) {
    if (auto f = TF_LIBRAW(libraw_dcraw_make_mem_image)) return f(lr, errc);
    if (errc) *errc = LIBRAW_UNSPECIFIED_ERROR;
    return nullptr;
}
void libraw_dcraw_clear_mem(libraw_processed_image_t* image) { call_if(TF_LIBRAW(libraw_dcraw_clear_mem), image); }
void libraw_close(libraw_data_t* lr) { call_if(TF_LIBRAW(libraw_close), lr); }

}  // extern "C"
