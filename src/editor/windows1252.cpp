/*
 * Converts between Windows-1252 bytes and UTF-8. Both directions rest on kHigh: reading goes
 * through a table of ready UTF-8 forms derived from it, writing searches it for the code point.
 * The counting function applies the same test as the writing one, so for the same text its result
 * equals the number of references written.
 */
#include "editor/windows1252.h"

#include <array>

#include <fmt/format.h>

#include "util/text_case.h"
#include "util/utf8.h"

namespace tf {
namespace {

// The code points of the bytes 80..9F.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The UTF-8 form of every byte, built once: up to 3 bytes and the length.
struct Utf8Table {
    // Three bytes are enough because every code point a byte can stand for is below U+10000.
    std::array<std::array<char, 3>, 256> bytes{};
    std::array<unsigned char, 256> length{};
    Utf8Table() {
        for (int b = 0; b < 256; ++b) {
            const char32_t c = b >= 0x80 && b <= 0x9F ? kHigh[static_cast<std::size_t>(b - 0x80)] : char32_t(b);
            std::string s;
            append_utf8(s, c);
            for (std::size_t i = 0; i < s.size(); ++i) bytes[static_cast<std::size_t>(b)][i] = s[i];
            length[static_cast<std::size_t>(b)] = static_cast<unsigned char>(s.size());
        }
    }
};

const Utf8Table& utf8_table() {
    static const Utf8Table table;
    return table;
}

}  // namespace

void append_windows1252_as_utf8(std::string& out, std::string_view bytes) {
    const Utf8Table& t = utf8_table();
    const std::size_t start = out.size();
    std::size_t n = 0;
    // The exact length is summed first, so the string is resized once and the second pass can
    // write through a bare pointer. Both passes must agree on each byte's length: 80 becomes
    // U+20AC and takes three bytes, 41 takes one.
    for (const char c : bytes) n += t.length[static_cast<unsigned char>(c)];
    out.resize(start + n);
    char* p = out.data() + start;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *p++ = c;
            continue;
        }
        for (unsigned char i = 0; i < t.length[b]; ++i) *p++ = t.bytes[b][i];
    }
}

int windows1252_byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    // U+20AC is found at index 0 and gives 80; U+0081 at index 1 gives 81. U+0080 is not in the
    // table, so it yields -1.
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<int>(0x80 + i);
    return -1;
}

std::size_t append_utf8_as_windows1252(std::string& out, std::string_view utf8) {
    std::size_t references = 0;
    // Only a first estimate: U+2192 takes three bytes in UTF-8 but seven as "&#8594;", so the
    // string may still grow.
    out.reserve(out.size() + utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        const char32_t c = decode_utf8_at(utf8, i);
        const int b = windows1252_byte(c);
        if (b >= 0) {
            out += static_cast<char>(b);
        } else {
            fmt::format_to(std::back_inserter(out), "&#{};", static_cast<std::uint32_t>(c));
            ++references;
        }
    }
    return references;
}

std::size_t count_not_in_windows1252(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            continue;
        }
        if (windows1252_byte(decode_utf8_at(utf8, i)) < 0) ++n;
    }
    return n;
}

}  // namespace tf
