#pragma once
// Windows-1252 as the WHATWG Encoding Standard defines it: every byte is one character;
// 80..9F hold the standard's table (81, 8D, 8F, 90 and 9D stay the C1 controls of the same
// number), every other byte is the code point of its value.
#include <cstddef>
#include <string>
#include <string_view>

namespace tf {

// Appends the UTF-8 form of the bytes.
void append_windows1252_as_utf8(std::string& out, std::string_view bytes);

// The byte that holds the code point, or -1 when Windows-1252 has none.
int windows1252_byte(char32_t c);

// Appends valid UTF-8 text in Windows-1252; a character it cannot hold is written as a
// decimal numeric character reference ("&#8594;"). Returns how many were written so.
std::size_t append_utf8_as_windows1252(std::string& out, std::string_view utf8);

// How many characters of valid UTF-8 text Windows-1252 cannot hold.
std::size_t count_not_in_windows1252(std::string_view utf8);

}  // namespace tf
