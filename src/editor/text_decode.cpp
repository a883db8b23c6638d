/*
 * Turns a file's bytes into UTF-8 text with LF line ends, and records the encoding, line ending
 * and final line break it had. Reading comes first, then the choice of encoding, then the line
 * ends, which each decoded text passes through. A byte order mark settles the encoding; without
 * one the bytes must first look like text, then are taken as UTF-8 if valid and as Windows-1252
 * otherwise. Failures come back as their own result types.
 */
#include "editor/text_decode.h"

#include "editor/windows1252.h"
#include "platform/file_read.h"
#include "util/error.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/utf8.h"

namespace tf {
namespace {

// U+FFFD in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// UTF-16 without its mark to UTF-8 as the WHATWG decoder does it: an unpaired surrogate
// and an odd last byte become U+FFFD. True when something was replaced.
bool utf16_to_utf8(std::string_view b, bool big_endian, std::string& out) {
    auto unit = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(b[i]), c = static_cast<unsigned char>(b[i + 1]);
        return big_endian ? static_cast<char16_t>(a << 8 | c) : static_cast<char16_t>(c << 8 | a);
    };
    bool replaced = false;
    out.reserve(b.size());
    // Clears the lowest bit, so 7 bytes give 6. `unit` reads two bytes, and this bound keeps it
    // inside the input.
    const std::size_t whole = b.size() & ~std::size_t{1};
    for (std::size_t i = 0; i < whole; i += 2) {
        const char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 2 < whole) {
                const char16_t l = unit(i + 2);
                if (l >= 0xDC00 && l <= 0xDFFF) {
                    // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
                    append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (l - 0xDC00));
                    // Together with the loop's own step this passes both halves; otherwise the low
                    // one would be read again as unpaired.
                    i += 2;
                    continue;
                }
            }
            out += kReplacement;  // the next unit is read on its own
            replaced = true;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out += kReplacement;
            replaced = true;
        } else {
            append_utf8(out, u);
        }
    }
    // The odd last byte, left out of the loop above.
    if (whole != b.size()) {
        out += kReplacement;
        replaced = true;
    }
    return replaced;
}

}  // namespace

// Judges only the first `kTextSniffWindow` bytes. A single zero byte there refuses the file; other
// control characters, apart from tab, LF and CR, are tolerated up to `kTextControlRatio`, that
// value included. An empty file counts as text, which also avoids dividing by zero.
bool looks_like_text(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, kTextSniffWindow);
    if (head.empty()) return true;
    std::size_t control = 0;
    for (const char ch : head) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0) return false;
        if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) ++control;
    }
    return static_cast<double>(control) / static_cast<double>(head.size()) <= kTextControlRatio;
}

// Counts the three kinds of line end, then converts. The commonest kind is recorded: "a\r\nb\nc"
// has one CRLF and one LF, so it is mixed and recorded as LF. Text with no line end is handled
// first, because three zero counts would otherwise tie in favour of CR.
DecodedText convert_line_endings(std::string raw, TextEncoding encoding) {
    std::size_t lf = 0, crlf = 0, cr = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                ++crlf;
                // Skips the LF of the pair, so it is not counted a second time as a lone LF.
                ++i;
            } else {
                ++cr;
            }
        } else if (c == '\n') {
            ++lf;
        }
    }
    DecodedText d;
    d.encoding = encoding;
    d.mixed_line_endings = (lf > 0) + (crlf > 0) + (cr > 0) > 1;
    // Ties go to CR, then to LF.
    if (lf == 0 && crlf == 0 && cr == 0) d.line_ending = LineEnding::Lf;
    else if (cr >= lf && cr >= crlf) d.line_ending = LineEnding::Cr;
    else if (lf >= crlf) d.line_ending = LineEnding::Lf;
    else d.line_ending = LineEnding::CrLf;
    // Read from `raw` before it is moved from below.
    d.trailing_line_break = !raw.empty() && (raw.back() == '\n' || raw.back() == '\r');
    // With LF alone, or no line end at all, the text is already in its final form and needs no
    // copy.
    if (crlf == 0 && cr == 0) {
        d.text = std::move(raw);
        return d;
    }
    // CRLF to LF, then every CR left to LF, in one pass.
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            // A pair gives one LF, so "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            out += '\n';
        } else {
            out += c;
        }
    }
    d.text = std::move(out);
    return d;
}

// The marks are tested before `looks_like_text`, because ASCII characters in UTF-16 contain zero
// bytes and would be refused there. Marked input is therefore not rejected as binary; what cannot
// be decoded is replaced and flagged.
std::variant<DecodedText, DecodeNotText> decode_text_bytes(std::string_view b) {
    if (b.starts_with("\xEF\xBB\xBF")) {
        const std::string_view rest = b.substr(3);
        const bool valid = is_valid_utf8(rest);
        DecodedText d = convert_line_endings(valid ? std::string(rest) : lossy_utf8(rest), TextEncoding::Utf8Bom);
        // Set after the conversion, which returns a fresh record and knows nothing of replaced
        // bytes.
        d.replaced_invalid = !valid;
        return d;
    }
    if (b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF")) {
        const bool be = b[0] == '\xFE';
        std::string raw;
        const bool replaced = utf16_to_utf8(b.substr(2), be, raw);
        DecodedText d = convert_line_endings(std::move(raw), be ? TextEncoding::Utf16Be : TextEncoding::Utf16Le);
        d.replaced_invalid = replaced;
        return d;
    }
    if (!looks_like_text(b)) return DecodeNotText{};
    // Must come before the Windows-1252 fallback, which would turn each multi-byte UTF-8 character
    // into several. Plain ASCII is valid UTF-8 and ends here as well.
    if (is_valid_utf8(b)) return convert_line_endings(std::string(b), TextEncoding::Utf8);
    std::string text;
    append_windows1252_as_utf8(text, b);
    return convert_line_endings(std::move(text), TextEncoding::Windows1252);
}

std::string_view encoding_label(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8: return "UTF-8";
        case TextEncoding::Utf8Bom: return tr("UTF-8 avec BOM", "UTF-8 with BOM");
        case TextEncoding::Utf16Le: return "UTF-16 LE";
        case TextEncoding::Utf16Be: return "UTF-16 BE";
        case TextEncoding::Windows1252: return "Windows-1252";
    }
    // Reached only by a value outside the enumerators.
    return "UTF-8";
}

std::string_view line_ending_label(LineEnding ending) {
    switch (ending) {
        case LineEnding::CrLf: return "CRLF";
        case LineEnding::Lf: return "LF";
        case LineEnding::Cr: return "CR";
    }
    return "LF";
}

DecodeResult decode_text_file(const std::filesystem::path& path) {
    auto file = platform::read_whole_file(path, kEditorMaxFileSize);
    if (!file) return DecodeReadError{std::move(file.error().text)};
    if (file->too_large) return DecodeTooLarge{file->info.size};
    auto d = decode_text_bytes(file->bytes);
    // Checked before `std::get` below, which throws when the variant holds the other type.
    if (std::holds_alternative<DecodeNotText>(d)) return DecodeNotText{};
    DecodedFile f;
    f.decoded = std::move(std::get<DecodedText>(d));
    // The byte count as read, not the length of the decoded text: dropping a mark or turning CRLF
    // into LF makes the two differ.
    f.size = file->bytes.size();
    f.modified_ns = file->info.mtime_ns;
    return f;
}

}  // namespace tf
