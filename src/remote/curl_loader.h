#pragma once
// libcurl is opened the first time one of its functions is called (src/remote/curl_loader.cpp
// defines each function the program uses and forwards it to the library), so the program
// starts without it. When it cannot be opened, every function gives libcurl's own failure
// value and curl_library().status() says why ("Cannot load libcurl.so.4: reason").
#include "platform/shared_library.h"

namespace tf {

platform::LazyLibrary& curl_library();

}  // namespace tf
