#pragma once
// Case mappings with ICU's full Unicode mappings (root locale, so no Turkish or Lithuanian
// rules), with ASCII fast paths, and simple case folding for comparing names.
#include <string>
#include <string_view>

namespace tf {

// The full lower-case form of a whole UTF-8 text (the context rule of final sigma applies,
// as in a text-wide lower-casing). The input is valid UTF-8.
std::string to_lower_full(std::string_view utf8);

// The full lower-case form of one code point, context-free: writes 1 or more code points
// into out (at most 3) and returns their count. U+0130 gives "i" then U+0307.
int lower_char_full(char32_t c, char32_t out[3]);

// The full upper-case form of a whole UTF-8 text ('ß' gives "SS"). The input is valid UTF-8.
std::string to_upper_full(std::string_view utf8);

// The full upper-case form of one code point, context-free: writes 1 to 3 code points
// into out and returns their count. U+00DF gives "SS", U+0390 three code points.
int upper_char_full(char32_t c, char32_t out[3]);

// Title case per character: walking the text with a word-start flag (set at the start),
// an alphanumeric character (Unicode Alphabetic, or a number: Nd, Nl, No) is upper-cased
// (upper_char_full) when the flag is set and lower-cased (lower_char_full) otherwise, and
// clears the flag; any other character is kept and sets the flag. "hello_WORLD-foo bar"
// gives "Hello_World-Foo Bar", "o'neil" "O'Neil", "2nd" stays "2nd". Valid UTF-8 in.
std::string to_title_per_char(std::string_view utf8);

// Simple case folding (CaseFolding.txt, statuses C and S) of every code point: two names
// that differ only in letter case give the same key ("Straße" and "STRAßE" do, "ß" and
// "ss" do not). The input is valid UTF-8.
std::string fold_case_simple(std::string_view utf8);

// Decodes the code point at utf8[i] (valid UTF-8) and advances i past it.
inline char32_t decode_utf8_at(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    auto cont = [&](std::size_t k) -> char32_t {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) & 0x3F : 0;
    };
    char32_t c;
    if (b0 < 0xE0) {
        c = (char32_t(b0 & 0x1F) << 6) | cont(1);
        i += 2;
    } else if (b0 < 0xF0) {
        c = (char32_t(b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2);
        i += 3;
    } else {
        c = (char32_t(b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
        i += 4;
    }
    if (i > s.size()) i = s.size();
    return c;
}

}  // namespace tf
