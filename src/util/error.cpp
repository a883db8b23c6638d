#include "util/error.h"

#include <system_error>

#include <fmt/format.h>

namespace tf {

std::string os_error_text(int code) {
    // The C library's message for the code (strerror's text), read in a thread-safe way.
    return fmt::format("{} (os error {})", std::generic_category().message(code), code);
}

Error os_error(int code) { return Error{os_error_text(code), code}; }

}  // namespace tf
