#pragma once
// Writing the editor's text back to bytes and to a file: the reverse of text_decode.h.
// This is the least of saving that the editor's "Save as" needs; the editor's own saving builds on it.
#include <filesystem>
#include <string>
#include <string_view>

#include "editor/text_decode.h"
#include "util/error.h"

namespace tf {

// The edited text (LF line breaks) as the bytes of the loaded file's kind: its encoding
// with its byte-order mark, its line ending, and one trailing line break dropped when the
// loaded file had none.
std::string encode_text(std::string_view text, const DecodedText& loaded);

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
