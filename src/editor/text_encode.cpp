/*
 * Turns the editor's text back into file bytes, taking the line ending, the final break and the
 * encoding from the DecodedText the file was loaded into. Line breaks are expanded while the text
 * is still UTF-8 and the encoding comes last, so the break handling is the same for each target
 * encoding. The two counting functions look at the same text and settings but produce no bytes.
 */
#include "editor/text_encode.h"

#include <algorithm>

#include "editor/windows1252.h"
#include "util/text_case.h"

namespace tf {
namespace {

void append_utf16(std::string& out, char32_t c, bool big_endian) {
    auto unit = [&](char16_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        if (big_endian) {
            out += hi;
            out += lo;
        } else {
            out += lo;
            out += hi;
        }
    };
    // Above U+FFFF a code point needs two units: U+1F600 leaves v = F600, whose upper bits give
    // D83D and whose low ten bits give DE00.
    if (c >= 0x10000) {
        const char32_t v = c - 0x10000;
        unit(static_cast<char16_t>(0xD800 + (v >> 10)));
        unit(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
        unit(static_cast<char16_t>(c));
    }
}

std::string_view line_break_bytes(LineEnding ending) {
    switch (ending) {
        case LineEnding::CrLf: return "\r\n";
        case LineEnding::Cr: return "\r";
        case LineEnding::Lf: return "\n";
    }
    return "\n";
}

}  // namespace

std::string utf16_with_bom(std::string_view text, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    out.reserve(2 + 2 * text.size());
    // decode_utf8_at moves i past the character it reads, so the loop header has no step of its
    // own.
    for (std::size_t i = 0; i < text.size();) append_utf16(out, decode_utf8_at(text, i), big_endian);
    return out;
}

std::string encode_text(std::string_view text, const DecodedText& loaded) {
    const std::string_view line_break = line_break_bytes(loaded.line_ending);
    std::string lines;
    if (loaded.line_ending == LineEnding::Lf) {
        lines.assign(text);
    } else {
        lines.reserve(text.size() + text.size() / 16);
        for (const char c : text) {
            if (c == '\n') lines += line_break;
            else lines += c;
        }
    }
    // Runs after the expansion because it compares with the expanded break. At most one break
    // goes: with CRLF, "a\n\n" ends as "a\r\n".
    if (!loaded.trailing_line_break && lines.ends_with(line_break)) lines.resize(lines.size() - line_break.size());
    switch (loaded.encoding) {
        case TextEncoding::Utf8: return lines;
        case TextEncoding::Utf8Bom: return "\xEF\xBB\xBF" + lines;
        case TextEncoding::Utf16Le: return utf16_with_bom(lines, false);
        case TextEncoding::Utf16Be: return utf16_with_bom(lines, true);
        case TextEncoding::Windows1252: {
            const bool ascii =
                std::all_of(lines.begin(), lines.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            if (ascii) return lines;
            std::string out;
            append_utf8_as_windows1252(out, lines);
            return out;
        }
    }
    return lines;
}

std::size_t unwritable_characters(std::string_view text, const DecodedText& loaded) {
    return loaded.encoding == TextEncoding::Windows1252 ? count_not_in_windows1252(text) : 0;
}

std::size_t replacement_characters(std::string_view text, const DecodedText& loaded) {
    // Without this flag a U+FFFD in the text did not come from replaced bytes, so it is not
    // counted.
    if (!loaded.replaced_invalid) return 0;
    std::size_t n = 0;
    for (std::size_t at = text.find("\xEF\xBF\xBD"); at != std::string_view::npos;
         at = text.find("\xEF\xBF\xBD", at + 3))
        ++n;
    return n;
}

}  // namespace tf
