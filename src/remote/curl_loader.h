#pragma once
// libcurl is opened the first time one of its functions is called (src/remote/curl_loader.cpp
// defines each function the program uses and forwards it to the library), so the program
// starts without it. When it cannot be opened, every function gives libcurl's own failure
// value and this says why.
#include <string>

#include "util/error.h"

namespace tf {

// The library's file name ("libcurl.so.4").
inline constexpr const char* kCurlLibraryFile = "libcurl.so.4";

// Opens the library if not done yet. Error: "Cannot load libcurl.so.4: reason" (or the
// function that is missing in it).
Result<void> curl_library_status();

// Opens `file_name` now and forwards to it from here on; "" goes back to kCurlLibraryFile.
// Tests name a library that does not exist to see the failure path.
void curl_library_use_file_name(const std::string& file_name);

}  // namespace tf
