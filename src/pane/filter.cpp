/*
 * Works out which rows a typed filter lets through, as indices into the tab's entries. ASCII names
 * are compared in place, byte by byte, and other names are lower-cased in full first.
 * VisibleIndexCache keeps the last answer and asks tab_visible_indices again when its key no
 * longer matches.
 */
#include "pane/filter.h"

#include <numeric>

#include "util/text_case.h"

namespace tf {
namespace {

// The bytes are combined with OR, so the high bit of any one of them survives to the end. Empty
// text counts as ASCII.
bool is_ascii(std::string_view s) {
    unsigned char any = 0;
    for (unsigned char c : s) any |= c;
    return any < 0x80;
}

inline unsigned char ascii_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// An ASCII name holds the lower-cased ASCII needle, compared without regard to ASCII case.
bool ascii_icase_contains(std::string_view name, std::string_view needle) {
    const std::size_t n = name.size(), m = needle.size();
    // Must come before needle[0] is read.
    if (m == 0) return true;
    if (n < m) return false;
    const auto first = static_cast<unsigned char>(needle[0]);
    // With "Report.TXT" and "txt", the t at 5 fails on the dot and the match is found at 7, the
    // last start that fits.
    for (std::size_t i = 0; i + m <= n; ++i) {
        if (ascii_lower(static_cast<unsigned char>(name[i])) != first) continue;
        std::size_t j = 1;
        while (j < m && ascii_lower(static_cast<unsigned char>(name[i + j])) == static_cast<unsigned char>(needle[j]))
            ++j;
        if (j == m) return true;
    }
    return false;
}

}  // namespace

std::vector<std::size_t> tab_visible_indices(const Tab& tab) {
    std::vector<std::size_t> out;
    if (tab.filter.empty()) {
        out.resize(tab.entries.size());
        std::iota(out.begin(), out.end(), std::size_t{0});
        return out;
    }
    const std::string needle = to_lower_full(tab.filter);
    // Tested after lower-casing, which can turn a non-ASCII letter into an ASCII one: the Kelvin
    // sign becomes k.
    const bool needle_ascii = is_ascii(needle);
    const std::size_t count = tab.entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (tab.entries.is_parent_at(i)) {
            out.push_back(i);
            continue;
        }
        const std::string_view name = tab.entries.name_at(i);
        if (is_ascii(name)) {
            // Lower-casing an ASCII name keeps it ASCII, byte for byte; it never holds a
            // needle with non-ASCII characters.
            if (needle_ascii && ascii_icase_contains(name, needle)) out.push_back(i);
            continue;
        }
        if (to_lower_full(name).find(needle) != std::string::npos) out.push_back(i);
    }
    return out;
}

const std::vector<std::size_t>& VisibleIndexCache::get(const Tab& tab) {
    // The tab itself is not part of the key, so one cache must serve one tab.
    if (!valid_ || generation_ != tab.listing_generation || rows_ != tab.entries.size() || filter_ != tab.filter) {
        indices_ = tab_visible_indices(tab);
        generation_ = tab.listing_generation;
        rows_ = tab.entries.size();
        filter_ = tab.filter;
        valid_ = true;
    }
    return indices_;
}

}  // namespace tf
