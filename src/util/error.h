#pragma once
// The error value of every fallible operation: the text the user sees, built where the
// failure is understood, plus the OS error code when there is one.
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace tf {

struct Error {
    std::string text;
    std::optional<int> os_code;
};

// "<message> (os error N)", the form every system error is shown in.
std::string os_error_text(int code);
Error os_error(int code);

// The result of a fallible operation: std::expected<T, Error> itself (every member, every
// constructor, convertible both ways), except that it cannot be dropped unread: a call
// whose result is ignored does not build. A caller that may ignore one casts it to void
// and says why beside the cast.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using Base = std::expected<T, Error>;
    using Base::Base;
    using Base::operator=;
    constexpr Result() = default;
    constexpr Result(const Base& b) : Base(b) {}
    constexpr Result(Base&& b) noexcept(std::is_nothrow_move_constructible_v<Base>) : Base(std::move(b)) {}
};

}  // namespace tf
