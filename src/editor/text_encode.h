#pragma once
// Writing the editor's text back to bytes and to a file: the reverse of text_decode.h.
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

// Why atomic_write_file failed: no temporary file could be made beside the target (the
// caller may then write in place), or a later step failed (the target is untouched).
struct AtomicWriteError {
    Error error;
    bool no_temporary = false;
};

// Writes a temporary file in the target's folder (mode of the existing target, else that
// of a new user file), syncs it and renames it over the target.
std::expected<void, AtomicWriteError> atomic_write_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace tf
