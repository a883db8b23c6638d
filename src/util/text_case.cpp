/*
 * Maps the case of UTF-8 text in a walk over its code points, with plain arithmetic for ASCII
 * bytes and ICU for the others. Whole-text lower and upper casing hand the entire input to ICU
 * once it holds something their fast path does not cover, while title case and folding finish in
 * their own loop. One strict decoder serves the lower, title and fold loops: its refusal sends
 * lower-casing to ICU and makes the other two copy the byte as it is. Title case also uses the two
 * single-character mappings, and no state is kept between calls.
 */
#include "util/text_case.h"

#include "util/utf8.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace tf {

namespace {

std::string icu_lower(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode err = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())), sink, nullptr,
                              err);
    // A failure gives the input back unchanged, not the part already written to out; the caller
    // gets no sign of it.
    if (U_FAILURE(err)) return std::string(utf8);
    return out;
}

// Decodes one well-formed sequence at s[i]; false on an ill-formed one.
bool decode_strict(std::string_view s, std::size_t& i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len;
    // The smallest code point that needs this length: a lower result is an overlong form. E0 80 80
    // decodes to 0, below 0x800, and is refused.
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        // Each continuation byte adds six low bits: C3 9F starts as 3, then (3 << 6) | 0x1F gives
        // 0xDF, 'ß'.
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    // i moves only once every check has passed, so after a refusal the caller still stands on the
    // lead byte, though c may hold a partial value.
    i += len;
    return true;
}

}  // namespace

std::string to_lower_full(std::string_view utf8) {
    std::string out;
    // Only a first guess at the size: U+0130 takes 2 bytes in and 3 out.
    out.reserve(utf8.size());
    // In the root locale the only context rule of full lower-casing is final sigma
    // (U+03A3, bytes CE A3): any other text lowers code point by code point.
    if (utf8.find("\xCE\xA3") != std::string_view::npos) return icu_lower(utf8);
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>((b >= 'A' && b <= 'Z') ? b + 32 : b));
            ++i;
            continue;
        }
        char32_t c;
        // ICU restarts from the first byte and what out holds is dropped, so one text never mixes
        // two treatments of bad bytes.
        if (!decode_strict(utf8, i, c)) return icu_lower(utf8);
        char32_t low[3];
        const int n = lower_char_full(c, low);
        for (int k = 0; k < n; ++k) append_utf8(out, low[k]);
    }
    return out;
}

int lower_char_full(char32_t c, char32_t out[3]) {
    if (c < 0x80) {
        out[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        return 1;
    }
    // U+0130 is the only code point whose unconditional full lower-case mapping
    // (SpecialCasing.txt) is longer than one code point; every other one maps as the
    // simple mapping does. tests/util/text_case_test.cpp checks this against ICU.
    if (c == 0x130) {
        out[0] = U'i';
        out[1] = 0x307;
        return 2;
    }
    // No context is seen here, so U+03A3 always gives U+03C3; the final form comes only from the
    // whole-text function.
    out[0] = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    return 1;
}

std::string to_upper_full(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    for (; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0x80) break;
        out.push_back(static_cast<char>((b >= 'a' && b <= 'z') ? b - 32 : b));
    }
    if (i == utf8.size()) return out;
    // The sink appends, so the ASCII prefix has to go before ICU maps the whole text, or it would
    // appear twice.
    out.clear();
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode err = U_ZERO_ERROR;
    icu::CaseMap::utf8ToUpper("", 0, icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())), sink, nullptr,
                              err);
    if (U_FAILURE(err)) return std::string(utf8);
    return out;
}

int upper_char_full(char32_t c, char32_t out[3]) {
    if (c < 0x80) {
        out[0] = (c >= 'a' && c <= 'z') ? c - 32 : c;
        return 1;
    }
    UChar src[2];
    int32_t n = 0;
    // A code point above U+FFFF becomes a surrogate pair, hence the room for two units. The macro
    // checks nothing: c must not exceed U+10FFFF.
    U16_APPEND_UNSAFE(src, n, static_cast<UChar32>(c));
    UChar dst[8];
    UErrorCode err = U_ZERO_ERROR;
    // The string function knows the mappings that grow, which u_toupper lacks: for U+00DF m is 2
    // and the loop below writes 'S' twice. The simple mapping serves only when this call fails or
    // gives nothing.
    const int32_t m = u_strToUpper(dst, 8, src, n, "", &err);
    if (U_FAILURE(err) || m <= 0) {
        out[0] = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
        return 1;
    }
    int count = 0;
    // U16_NEXT advances k by one or two units, so the loop header does not; the bound on count
    // protects the caller's three-element array.
    for (int32_t k = 0; k < m && count < 3;) {
        UChar32 x;
        U16_NEXT(dst, k, m, x);
        out[count++] = static_cast<char32_t>(x);
    }
    return count;
}

std::string to_title_per_char(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    bool word_start = true;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            const bool lower = b >= 'a' && b <= 'z', upper = b >= 'A' && b <= 'Z';
            if (lower || upper || (b >= '0' && b <= '9')) {
                if (word_start && lower) out.push_back(static_cast<char>(b - 32));
                else if (!word_start && upper) out.push_back(static_cast<char>(b + 32));
                else out.push_back(static_cast<char>(b));
                word_start = false;
            } else {
                out.push_back(static_cast<char>(b));
                word_start = true;
            }
            ++i;
            continue;
        }
        // Decoding moves i, so the start is kept to copy the original bytes of a character that is
        // not mapped.
        const std::size_t at = i;
        char32_t c;
        if (!decode_strict(utf8, i, c)) {  // not valid UTF-8: keep the byte, a non-letter
            out.push_back(utf8[at]);
            i = at + 1;
            word_start = true;
            continue;
        }
        const auto uc = static_cast<UChar32>(c);
        const int8_t type = u_charType(uc);
        const bool alnum = u_hasBinaryProperty(uc, UCHAR_ALPHABETIC) || type == U_DECIMAL_DIGIT_NUMBER ||
                           type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
        if (!alnum) {
            out.append(utf8.substr(at, i - at));
            word_start = true;
            continue;
        }
        char32_t mapped[3];
        // A word start takes the upper-case form, not Unicode's separate title-case one: a leading
        // 'ß' becomes "SS", not "Ss".
        const int n = word_start ? upper_char_full(c, mapped) : lower_char_full(c, mapped);
        for (int k = 0; k < n; ++k) append_utf8(out, mapped[k]);
        word_start = false;
    }
    return out;
}

std::string fold_case_simple(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>((b >= 'A' && b <= 'Z') ? b + 32 : b));
            ++i;
            continue;
        }
        const std::size_t at = i;
        char32_t c;
        if (!decode_strict(utf8, i, c)) {
            out.push_back(utf8[at]);
            // Only one byte is skipped, so what follows a broken lead byte is still read: C3 41
            // keeps C3 and folds 'A' to 'a'.
            i = at + 1;
            continue;
        }
        // Simple folding gives one code point for one: U+1E9E folds to 'ß', and 'ß' stays itself
        // instead of becoming "ss".
        append_utf8(out, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)));
    }
    return out;
}

}  // namespace tf
