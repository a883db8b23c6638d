/*
 * Copies bytes to text in a loop that appends a run of ASCII whole, or else checks one multi-byte
 * sequence and appends either it or one U+FFFD. The sequence check returns a length or a non-zero
 * count of bad bytes, so each pass moves forward and the loop ends on any input.
 */
#include "util/lossy_utf8.h"

#include <cstdint>
#include <cstring>

namespace tf {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the ASCII run at the start of [p, end).
std::size_t ascii_prefix(const unsigned char* p, const unsigned char* end) {
    const unsigned char* q = p;
    while (end - q >= 8) {
        std::uint64_t w;
        std::memcpy(&w, q, 8);
        // A set top bit marks a non-ASCII byte somewhere in the eight; the byte loop below finds
        // where, so the machine's byte order does not matter.
        if (w & 0x8080808080808080ull) break;
        q += 8;
    }
    while (q < end && *q < 0x80) ++q;
    return static_cast<std::size_t>(q - p);
}

// Length of the well-formed sequence at p, or 0 with `bad` = bytes to replace by one U+FFFD.
std::size_t sequence_length(const unsigned char* p, const unsigned char* end, std::size_t& bad) {
    const unsigned char b = p[0];
    std::size_t len;
    // The range of the second byte alone, narrowed below to refuse overlong forms (E0, F0),
    // surrogates (ED) and values above U+10FFFF (F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    std::size_t i = 1;
    for (; i < len; ++i) {
        if (p + i >= end) break;
        const unsigned char c = p[i];
        const unsigned char l = i == 1 ? lo : 0x80;
        const unsigned char h = i == 1 ? hi : 0xBF;
        if (c < l || c > h) break;
    }
    if (i == len) return len;
    // The byte that failed is not counted and is read again as a new start: E2 82 41 gives bad =
    // 2, so one U+FFFD and then "A".
    bad = i;
    return 0;
}

}  // namespace

void append_lossy_utf8(std::string& out, std::string_view bytes) {
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto end = p + bytes.size();
    while (p < end) {
        const std::size_t run = ascii_prefix(p, end);
        if (run) {
            out.append(reinterpret_cast<const char*>(p), run);
            p += run;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t len = sequence_length(p, end, bad);
        if (len) {
            out.append(reinterpret_cast<const char*>(p), len);
            p += len;
        } else {
            out.append(kReplacement);
            p += bad;
        }
    }
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_lossy_utf8(out, bytes);
    return out;
}

}  // namespace tf
