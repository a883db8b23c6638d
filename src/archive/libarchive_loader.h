#pragma once
// libarchive is opened the first time one of its functions is called
// (src/archive/libarchive_loader.cpp defines each function the program uses and forwards it
// to the library), so the program starts without it. When it cannot be opened, every
// function gives the library's own failure value (archive_read_new gives null,
// archive_error_string the reason) and libarchive_library().status() says why
// ("Cannot load libarchive.so.13: reason").
#include "platform/shared_library.h"

namespace tf {

platform::LazyLibrary& libarchive_library();

}  // namespace tf
