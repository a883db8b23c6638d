#pragma once
// UTF-8 validation.
#include <string_view>

namespace tf {

// True when `s` is well-formed UTF-8 (RFC 3629): no overlong forms, no surrogate code
// points (U+D800..U+DFFF), nothing above U+10FFFF, no cut-off sequence.
bool is_valid_utf8(std::string_view s);

}  // namespace tf
