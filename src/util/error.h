#pragma once
// The error value of every fallible operation: the text the user sees, built where the
// failure is understood, plus the OS error code when there is one.
#include <expected>
#include <optional>
#include <string>

namespace tf {

struct Error {
    std::string text;
    std::optional<int> os_code;
};

// "<message> (os error N)", the form every system error is shown in.
std::string os_error_text(int code);
Error os_error(int code);

template <class T>
using Result = std::expected<T, Error>;

}  // namespace tf
