#pragma once
// LibRaw is opened the first time one of its functions is called
// (src/thumbnails/libraw_loader.cpp defines each function of its C interface the program
// uses and forwards it to the library), so the program starts without it. When it cannot
// be opened, every function gives LibRaw's own failure value and
// libraw_library().status() says why ("Cannot load libraw.so.20: reason").
#include "platform/shared_library.h"

namespace tf {

platform::LazyLibrary& libraw_library();

}  // namespace tf
