#pragma once
// Percent-encoding of '/'-separated paths.
#include <string>
#include <string_view>

namespace tf {

// ASCII letters, digits, '-', '.', '_', '~' and '/' stay; every other byte becomes '%'
// and two upper-case hexadecimal digits.
std::string percent_encode_path(std::string_view path);

}  // namespace tf
