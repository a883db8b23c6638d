#pragma once
// Reading a text file for the editor: the size limit, the not-text test, the encoding
// (UTF-8, UTF-8 or UTF-16 with a byte-order mark, else Windows-1252) and the line ending.
//
// A file of more than 8 MiB is refused as too large. A file with a byte-order mark is
// always text: bad sequences after the mark become U+FFFD. Without a mark, only the first
// 64 KiB are examined: a NUL there, or more than 2 % control bytes (below 0x20, tab, LF and
// CR excepted), refuses the file as not text. Valid UTF-8 is taken as it is; anything else
// is read as Windows-1252, one character per byte.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "util/file_time.h"

namespace tf {

inline constexpr std::uint64_t kEditorMaxFileSize = 8388608;  // 8 MiB
inline constexpr std::size_t kTextSniffWindow = 65536;        // bytes examined by the not-text test
inline constexpr double kTextControlRatio = 0.02;             // control bytes allowed in that window

enum class LineEnding : std::uint8_t { CrLf = 0, Lf = 1, Cr = 2 };
enum class TextEncoding : std::uint8_t { Utf8 = 0, Utf8Bom = 1, Utf16Le = 2, Utf16Be = 3, Windows1252 = 4 };

struct DecodedText {
    std::string text;  // line breaks as LF only
    bool mixed_line_endings = false;
    bool trailing_line_break = false;
    LineEnding line_ending = LineEnding::Lf;
    TextEncoding encoding = TextEncoding::Utf8;
    // Bad sequences after a byte-order mark were replaced by U+FFFD while decoding.
    bool replaced_invalid = false;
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
// The same on bytes already read.
std::variant<DecodedText, DecodeNotText> decode_text_bytes(std::string_view bytes);
// The not-text test on the first 64 KiB of bytes that carry no byte-order mark.
bool looks_like_text(std::string_view bytes);
// Line-ending analysis and normalisation of a decoded string.
DecodedText convert_line_endings(std::string decoded, TextEncoding encoding);

// The status-bar labels.
std::string_view encoding_label(TextEncoding encoding);
std::string_view line_ending_label(LineEnding ending);

}  // namespace tf
