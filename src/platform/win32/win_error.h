#pragma once
// Win32 errors as the program's errors. The rest of the program tells error kinds apart
// by the error numbers of the C library (not found, exists, access, other device...), so
// an Error made here carries the number of the kind the Win32 code belongs to in
// `os_code`, and the system's own message with the Win32 code in its text:
// "Access is denied. (os error 5)".
#include <cstdint>

#include "util/error.h"

namespace tf::platform::win {

// The C library error number of the kind a Win32 error code belongs to (EIO when none fits).
int errno_of(std::uint32_t win32_code);
// The error of a failed call that left `win32_code`.
Error win32_error(std::uint32_t win32_code);
// The error of the call that just failed (GetLastError).
Error last_error();

}  // namespace tf::platform::win
