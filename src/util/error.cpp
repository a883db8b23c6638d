#include "util/error.h"

#include <cstring>

#include <fmt/format.h>

namespace tf {

std::string os_error_text(int code) {
    char buf[256];
    // GNU strerror_r returns the message, which may or may not be buf.
    const char* msg = strerror_r(code, buf, sizeof buf);
    return fmt::format("{} (os error {})", msg, code);
}

Error os_error(int code) { return Error{os_error_text(code), code}; }

}  // namespace tf
