#pragma once
// The decompressors of zip members other than deflate (zstd, xz and LZMA, bzip2) are opened
// the first time one of their functions is called (src/archive/zstd_loader.cpp,
// lzma_loader.cpp and bzip2_loader.cpp define each function the zip reader uses and forward
// it to its library), so the program starts without them. When one cannot be opened, its
// functions give the library's own failure value and its status() says why
// ("Cannot load libzstd.so.1: reason").
#include "platform/shared_library.h"

namespace tf {

platform::LazyLibrary& zstd_library();
platform::LazyLibrary& lzma_library();
platform::LazyLibrary& bzip2_library();

}  // namespace tf
