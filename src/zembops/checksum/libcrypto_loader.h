#pragma once
// libcrypto is opened the first time one of its functions is called
// (src/zembops/checksum/libcrypto_loader.cpp defines each function the program uses and
// forwards it to the library), so the program starts without it. When it cannot be opened,
// every function gives the library's own failure value (OPENSSL_cleanse still wipes) and
// libcrypto_library().status() says why ("Cannot load libcrypto.so.3: reason").
#include "platform/shared_library.h"

namespace tf {

platform::LazyLibrary& libcrypto_library();

}  // namespace tf
