#pragma once
// Win32 errors as the program's errors. The rest of the program tells error kinds apart
// by the error numbers of the C library (not found, exists, access, other device...), on
// every system: an Error made here carries the number of the kind the system's code
// belongs to in `os_code`, and the system's own message with its code in its text:
// "Access is denied. (os error 5)". Win32 codes, Winsock codes, COM results and the
// standard library's error codes all go this way; the system's code is never `os_code`.
#include <cstdint>
#include <system_error>

#include "util/error.h"

namespace tf::platform::win {

// The C library error number of the kind a Win32 or Winsock error code belongs to (EIO
// when none fits).
int errno_of(std::uint32_t win32_code);
// The same for a COM result (an HRESULT): a Win32 code wrapped in it is read as such.
int errno_of_hresult(std::int32_t hresult);
// The error of a failed call that left `win32_code` (a Winsock code too).
Error win32_error(std::uint32_t win32_code);
// The error of the call that just failed (GetLastError).
Error last_error();
// The error of a failed COM call.
Error hresult_error(std::int32_t hresult);
// The error a standard library call reported: the system's category holds Win32 codes,
// the generic one the C library's numbers.
Error error_of_code(const std::error_code& ec);

}  // namespace tf::platform::win
