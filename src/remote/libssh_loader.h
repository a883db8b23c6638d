#pragma once
// libssh is opened the first time one of its functions is called (src/remote/libssh_loader.cpp
// defines each function the program uses and forwards it to the library), so the program
// starts without it. When it cannot be opened, every function gives libssh's own failure
// value and libssh_library().status() says why ("Cannot load libssh.so.4: reason").
#include "platform/shared_library.h"

namespace tf {

platform::LazyLibrary& libssh_library();

}  // namespace tf
