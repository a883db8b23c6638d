#include "search/content_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "platform/file_read.h"
#include "util/lossy_utf8.h"
#include "util/path_utf8.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tf {
namespace {

bool is_ascii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The line as a result text: white space trimmed at both ends, then its first 200 characters.
std::string hit_text(std::string_view line) {
    std::string t = trim_unicode_space(line);
    std::size_t i = 0, chars = 0;
    while (i < t.size() && chars < kSearchHitTextChars) {
        decode_utf8_at(t, i);
        ++chars;
    }
    t.resize(i);
    return t;
}

// The one pass over a block of lines of a literal search. It stops at the first place
// that needs a closer look: where the needle starts (ASCII letters without case when the
// test ignores case), or at a byte beyond ASCII, whose line must be checked against the
// UTF-8 rule and, under a caseless test, lower-cased in full. The line feeds passed on
// the way are counted.
//
// Why ASCII letters alone settle an ASCII line: the full lower case of ASCII text is its
// ASCII lower case, and a line beyond ASCII is stopped at before any match past its first
// wide byte could be missed (a character such as U+212A lowers to an ASCII letter).
class LiteralScan {
public:
    LiteralScan(const std::string& needle, bool exact) : needle_(needle), exact_(exact) {
        // Under a caseless test a needle beyond ASCII can only occur in a line beyond ASCII,
        // which always gets the full test: the pass then only looks for such lines.
        look_ = exact || is_ascii(needle);
        const auto first = static_cast<unsigned char>(needle.front());
        const auto last = static_cast<unsigned char>(needle.back());
        first_ = first;
        last_ = last;
        // Setting bit 5 maps an upper-case ASCII letter onto its lower case (and nothing
        // else onto a lower-case letter), so one compare finds both cases.
        first_or_ = !exact && first >= 'a' && first <= 'z' ? 0x20 : 0;
        last_or_ = !exact && last >= 'a' && last <= 'z' ? 0x20 : 0;
    }

    struct Stop {
        std::size_t at;  // the block's size when there is none
        bool wide;       // a byte beyond ASCII (else the needle starts there)
    };

    // The first stop at or after `pos` in `block`; adds the line feeds before it to `lines`.
    Stop next(std::string_view block, std::size_t pos, std::uint64_t& lines) const {
        const char* p = block.data();
        const std::size_t size = block.size();
        const std::size_t n = needle_.size();
        std::size_t i = pos;
#if defined(__SSE2__)
        const std::size_t span = look_ ? n - 1 : 0;
        const __m128i feed = _mm_set1_epi8('\n');
        const __m128i first = _mm_set1_epi8(static_cast<char>(first_));
        const __m128i first_or = _mm_set1_epi8(static_cast<char>(first_or_));
        const __m128i last = _mm_set1_epi8(static_cast<char>(last_));
        const __m128i last_or = _mm_set1_epi8(static_cast<char>(last_or_));
        while (i + 16 + span <= size) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const auto wide = static_cast<unsigned>(_mm_movemask_epi8(a));
            unsigned starts = 0;  // where the needle's first and last bytes both fit
            if (look_) {
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + span));
                const __m128i fa = _mm_cmpeq_epi8(_mm_or_si128(a, first_or), first);
                const __m128i lb = _mm_cmpeq_epi8(_mm_or_si128(b, last_or), last);
                starts = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(fa, lb)));
            }
            const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, feed)));
            if ((wide | starts) != 0) {
                unsigned at = wide != 0 ? static_cast<unsigned>(std::countr_zero(wide)) : 16;
                bool is_wide = wide != 0;
                for (; starts != 0; starts &= starts - 1) {
                    const auto s = static_cast<unsigned>(std::countr_zero(starts));
                    if (s >= at) break;
                    if (equal_at(p + i + s)) {
                        at = s;
                        is_wide = false;
                        break;
                    }
                }
                if (at < 16) {
                    lines += static_cast<unsigned>(std::popcount(feeds & ((1u << at) - 1)));
                    return {i + at, is_wide};
                }
            }
            lines += static_cast<unsigned>(std::popcount(feeds));
            i += 16;
        }
#endif
        for (; i < size; ++i) {
            const auto c = static_cast<unsigned char>(p[i]);
            if (c >= 0x80) return {i, true};
            if (look_ && size - i >= n && equal_at(p + i)) return {i, false};
            if (c == '\n') ++lines;
        }
        return {size, false};
    }

private:
    bool equal_at(const char* s) const {
        if (exact_) return std::memcmp(s, needle_.data(), needle_.size()) == 0;
        for (std::size_t k = 0; k < needle_.size(); ++k)
            if (ascii_lower(s[k]) != needle_[k]) return false;
        return true;
    }

    const std::string& needle_;
    bool exact_;
    bool look_;
    unsigned char first_ = 0, last_ = 0, first_or_ = 0, last_or_ = 0;
};

constexpr std::size_t kReadChunk = std::size_t{1} << 18;

}  // namespace

ContentTest::ContentTest(const SearchRequest& r) {
    if (!r.content) return;
    if (r.regular_expression) {
        auto re = Regex::compile(*r.content, RegexOptions{.caseless = !r.case_sensitive});
        if (!re) return;
        regex_.emplace(std::move(*re));
        data_.emplace(*regex_);
    } else if (r.case_sensitive) {
        needle_ = *r.content;
        exact_ = true;
    } else {
        needle_ = to_lower_full(is_valid_utf8(*r.content) ? *r.content : lossy_utf8(*r.content));
    }
    block_search_ = !regex_ && !needle_.empty() && needle_.find_first_of("\r\n") == std::string::npos;
    active_ = true;
}

bool ContentTest::matches(std::string_view line) {
    if (regex_) {
        RegexMatch m;
        return regex_->find_at(line, 0, *data_, m) == RegexSearch::Found;
    }
    std::string_view hay = line;
    if (!exact_) {
        if (is_ascii(line)) {
            lowered_.assign(line);
            for (char& c : lowered_) c = ascii_lower(c);
        } else {
            lowered_ = to_lower_full(line);
        }
        hay = lowered_;
    }
    if (needle_.empty()) return true;
    return hay.find(needle_) != std::string_view::npos;
}

// The bytes read are tested a block of whole lines at a time; the start of a line that
// goes on in the next read stays in the buffer.
FileScan scan_file(const std::string& path_text, ContentTest& test, const std::atomic<bool>& cancel,
                   std::vector<char>& buffer, std::vector<SearchHit>& hits) {
    const std::filesystem::path path = path_from_utf8(path_text);
    auto file = platform::open_listed_regular_file(path);
    if (!file) return FileScan::NotText;
    std::size_t held = 0;      // buffer[0, held): the start of a line not yet tested
    std::uint64_t number = 0;  // lines finished so far

    auto add_hit = [&](std::string_view line) {
        if (number <= UINT32_MAX) hits.push_back(SearchHit{path, static_cast<std::uint32_t>(number), hit_text(line)});
    };
    // One line, valid UTF-8. `ended_by_lf`: a carriage return before the line feed is part
    // of the line break; at the very end of the file it belongs to the line.
    auto one_line = [&](std::string_view line, bool ended_by_lf) -> FileScan {
        if (cancel.load(std::memory_order_relaxed)) return FileScan::Cancelled;
        ++number;
        if (ended_by_lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (test.matches(line)) add_hit(line);
        return FileScan::Text;
    };
    const std::optional<LiteralScan> literal =
        test.block_search() ? std::optional<LiteralScan>(std::in_place, test.needle(), test.exact()) : std::nullopt;
    // A block of whole lines, each ending with its line feed, searched for a literal.
    auto literal_block = [&](std::string_view block) -> FileScan {
        if (cancel.load(std::memory_order_relaxed)) return FileScan::Cancelled;
        for (std::size_t pos = 0; pos < block.size();) {
            const LiteralScan::Stop stop = literal->next(block, pos, number);
            if (stop.at >= block.size()) break;
            // The whole line around the stop; `pos` is always the start of a line.
            const std::size_t before = block.substr(pos, stop.at - pos).rfind('\n');
            const std::size_t start = before != std::string_view::npos ? pos + before + 1 : pos;
            const std::size_t end = block.find('\n', stop.at);
            std::string_view line = block.substr(start, end - start);
            ++number;
            bool hit = !stop.wide;
            if (stop.wide || !is_ascii(block.substr(stop.at, end - stop.at))) {
                if (!is_valid_utf8(line)) return FileScan::NotText;
            }
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (stop.wide) hit = test.matches(line);
            if (hit) add_hit(line);
            pos = end + 1;
        }
        return FileScan::Text;
    };
    // A block of whole lines, each ending with its line feed, tested line by line.
    auto block_of_lines = [&](std::string_view block) -> FileScan {
        if (literal) return literal_block(block);
        if (cancel.load(std::memory_order_relaxed)) return FileScan::Cancelled;
        if (!is_valid_utf8(block)) return FileScan::NotText;
        while (!block.empty()) {
            const std::size_t lf = block.find('\n');
            if (const FileScan r = one_line(block.substr(0, lf), true); r != FileScan::Text) return r;
            block.remove_prefix(lf + 1);
        }
        return FileScan::Text;
    };

    for (;;) {
        if (buffer.size() < held + kReadChunk) buffer.resize(held + kReadChunk);
        auto got = file->file.read(buffer.data() + held, kReadChunk);
        if (!got) return FileScan::NotText;
        if (*got == 0) break;
        const std::size_t last_lf = std::string_view(buffer.data() + held, *got).rfind('\n');
        const std::size_t size = held + *got;
        if (last_lf == std::string_view::npos) {
            if (size > kSearchMaxLineBytes) return FileScan::NotText;
            held = size;
            continue;
        }
        const std::size_t whole = held + last_lf + 1;
        const std::string_view block(buffer.data(), whole);
        if (whole - 1 > kSearchMaxLineBytes && block.find('\n') > kSearchMaxLineBytes) return FileScan::NotText;
        if (const FileScan r = block_of_lines(block); r != FileScan::Text) return r;
        held = size - whole;
        std::memmove(buffer.data(), buffer.data() + whole, held);
    }
    // The last line, when the file does not end with a line feed.
    if (held == 0) return FileScan::Text;
    const std::string_view last(buffer.data(), held);
    if (!is_valid_utf8(last)) return FileScan::NotText;
    return one_line(last, false);
}

}  // namespace tf
