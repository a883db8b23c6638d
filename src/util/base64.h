#pragma once
// Base64 with the standard alphabet (A-Z, a-z, 0-9, '+', '/') and '=' padding.
#include <optional>
#include <string>
#include <string_view>

namespace tf {

// The padded encoding of `bytes`.
std::string base64_encode(std::string_view bytes);

// The bytes of a padded encoding; nullopt for a character outside the alphabet, a
// length that is not a multiple of four, or padding anywhere but at the end.
std::optional<std::string> base64_decode(std::string_view text);

// The forgiving reading of a stored text: blanks, tabs, line ends, form feeds and every
// '=' are removed first, then four characters give three bytes (a last group of two or
// three characters gives one or two). nullopt for any other character, or a last group
// of one character.
std::optional<std::string> base64_decode_lenient(std::string_view text);

}  // namespace tf
