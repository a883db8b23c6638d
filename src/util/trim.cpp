/*
 * Trims by moving two byte offsets inwards over whole code points, first from the start, then from
 * the end, and copies what lies between.
 */
#include "util/trim.h"

#include <unicode/uchar.h>

#include "util/text_case.h"

namespace tf {

std::string trim_unicode_space(std::string_view s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end) {
        std::size_t i = begin;
        if (!u_isUWhiteSpace(static_cast<UChar32>(decode_utf8_at(s, i)))) break;
        begin = i;
    }
    while (end > begin) {
        // Backs up to the lead byte: for U+3000 (E3 80 80) start moves two bytes further, and the
        // character is dropped whole.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t i = start;
        if (!u_isUWhiteSpace(static_cast<UChar32>(decode_utf8_at(s, i)))) break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

}  // namespace tf
