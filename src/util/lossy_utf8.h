#pragma once
// Bytes to text: every maximal ill-formed subsequence of UTF-8 (the Unicode
// "maximal subpart" practice) becomes one U+FFFD; valid text passes unchanged.
#include <string>
#include <string_view>

namespace tf {

std::string lossy_utf8(std::string_view bytes);
void append_lossy_utf8(std::string& out, std::string_view bytes);

}  // namespace tf
