#pragma once
// libtiff is opened the first time one of its functions is called
// (src/thumbnails/libtiff_loader.cpp defines each function the program uses and forwards it
// to the library), so the program starts without it. When it cannot be opened, every
// function gives the library's own failure value and libtiff_library().status() says why
// ("Cannot load libtiff.so.6: reason").
#include "platform/shared_library.h"

namespace tf {

platform::LazyLibrary& libtiff_library();

}  // namespace tf
