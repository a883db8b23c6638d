#pragma once
// Writing the editor's text back to bytes: the reverse of text_decode.h. The bytes reach
// the file through the platform's atomic write (platform/atomic_write.h).
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "editor/text_decode.h"
#include "util/error.h"

namespace tf {

// The edited text (LF line breaks) as the bytes of the loaded file's kind: every LF
// written as its line ending, one final line break dropped when the loaded file had none,
// then its encoding with its byte-order mark. In Windows-1252 a character the encoding
// cannot hold is written as a decimal numeric character reference ("&#8594;").
std::string encode_text(std::string_view text, const DecodedText& loaded);
// The byte-order mark, then the text as UTF-16 units (surrogate pairs above U+FFFF).
std::string utf16_with_bom(std::string_view text, bool big_endian);

// What a save would change in the text: characters written as "&#N;" codes (Windows-1252
// files only), and U+FFFD characters of a file whose bad bytes were replaced at load.
std::size_t unwritable_characters(std::string_view text, const DecodedText& loaded);
std::size_t replacement_characters(std::string_view text, const DecodedText& loaded);

}  // namespace tf
