/*
 * Turns any bytes into valid UTF-8 in one pass, copying well-formed sequences and putting U+FFFD
 * in place of the rest.
 */
#include "zembops/path_text.h"

namespace zembops {

std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t len = 0;
        // Range of the second byte, narrowed below for four lead bytes: E0 and F0 exclude overlong
        // forms, ED surrogates, F4 values above U+10FFFF. Leads that can't start a sequence keep
        // `len` 0.
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) {
            len = 3;
            lo = 0xA0;
        } else if (c >= 0xE1 && c <= 0xEC) len = 3;
        else if (c == 0xED) {
            len = 3;
            hi = 0x9F;
        } else if (c >= 0xEE && c <= 0xEF) len = 3;
        else if (c == 0xF0) {
            len = 4;
            lo = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) {
            len = 4;
            hi = 0x8F;
        }
        std::size_t good = 0;
        if (len > 0) {
            good = 1;
            while (good < len && i + good < n) {
                unsigned char b = p[i + good];
                unsigned l = good == 1 ? lo : 0x80, h = good == 1 ? hi : 0xBF;
                if (b < l || b > h) break;
                ++good;
            }
        }
        if (len > 0 && good == len) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");  // one replacement per maximal invalid prefix
            // Skips only the bytes that fitted, so the one that broke the sequence is read afresh:
            // E2 82 41 gives one U+FFFD, then "A". The minimum of 1 keeps the loop moving.
            i += good > 0 ? good : 1;
        }
    }
    return out;
}

}  // namespace zembops
