#pragma once
// libwebp is opened the first time one of its functions is called
// (src/thumbnails/libwebp_loader.cpp defines each function the program uses and forwards it
// to the library), so the program starts without it. When it cannot be opened, every
// function gives the library's own failure value and libwebp_library().status() says why
// ("Cannot load libwebp.so.7: reason").
#include "platform/shared_library.h"

namespace tf {

platform::LazyLibrary& libwebp_library();

}  // namespace tf
