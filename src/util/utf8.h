#pragma once
// UTF-8 validation and encoding.
#include <string>
#include <string_view>

namespace tf {

// True when `s` is well-formed UTF-8 (RFC 3629): no overlong forms, no surrogate code
// points (U+D800..U+DFFF), nothing above U+10FFFF, no cut-off sequence.
bool is_valid_utf8(std::string_view s);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t c);

}  // namespace tf
