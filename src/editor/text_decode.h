#pragma once
// Reading a text file for the editor.
//
// Recognised: UTF-8 (with or without a byte-order mark), UTF-16 LE/BE with a byte-order
// mark. A file of more than 8 MiB is refused as too large; one holding a NUL byte (outside
// UTF-16) or bytes that are not UTF-8 is refused as not text.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "util/file_time.h"

namespace tf {

inline constexpr std::uint64_t kEditorMaxFileSize = 8388608;  // 8 MiB

enum class LineEnding : std::uint8_t { Lf = 0, CrLf = 1, Cr = 2 };
enum class TextEncoding : std::uint8_t { Utf8 = 0, Utf8Bom = 1, Utf16Le = 2, Utf16Be = 3 };

struct DecodedText {
    std::string text;  // line breaks as LF only
    bool mixed_line_endings = false;
    bool trailing_line_break = false;
    LineEnding line_ending = LineEnding::Lf;
    TextEncoding encoding = TextEncoding::Utf8;
    bool operator==(const DecodedText&) const = default;
};

struct DecodedFile {
    DecodedText decoded;
    std::uint64_t size = 0;
    std::optional<std::int64_t> modified_ns;  // the file system's modification time, ns since 1970
};
struct DecodeTooLarge {
    std::uint64_t size = 0;
};
struct DecodeNotText {};
struct DecodeReadError {
    std::string text;
};

using DecodeResult = std::variant<DecodedFile, DecodeTooLarge, DecodeNotText, DecodeReadError>;

DecodeResult decode_text_file(const std::filesystem::path& path);
// The same on bytes already read (tests, and the editor's reload).
std::variant<DecodedText, DecodeNotText> decode_text_bytes(std::string_view bytes);

}  // namespace tf
