#include "search/content_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/dir_walk.h"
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

// The line feeds of p[0, n).
std::uint64_t count_line_feeds(const char* p, std::size_t n) {
    std::uint64_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= n) {
        // Byte counters (each compare that finds a feed gives -1) for at most 255 rounds,
        // then their sum.
        const std::size_t rounds = std::min<std::size_t>((n - i) / 16, 255);
        __m128i counters = zero;
        for (std::size_t r = 0; r < rounds; ++r, i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(a, feed));
        }
        const __m128i sums = _mm_sad_epu8(counters, zero);
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < n; ++i) count += p[i] == '\n' ? 1 : 0;
    return count;
}

// The one pass over a block of lines of a literal search. It stops at the first place
// that needs a closer look: where the needle starts (ASCII letters without case when the
// test ignores case), or at a byte beyond ASCII, whose line must be checked against the
// UTF-8 rule and, under a caseless test, lower-cased in full. Line feeds are not counted
// on the way: only a result needs its line's number.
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

    // The first stop at or after `pos` in `block`.
    Stop next(std::string_view block, std::size_t pos) const {
        return look_ ? next_of<true>(block, pos) : next_of<false>(block, pos);
    }

private:
    // kLook: the needle is looked for, else only bytes beyond ASCII.
    template <bool kLook>
    Stop next_of(std::string_view block, std::size_t i) const {
        const char* p = block.data();
        const std::size_t size = block.size();
#if defined(__SSE2__)
        // 32 starts a round, each where the needle's first and last bytes both fit, with
        // the bytes beyond ASCII: one mask tells a round without a stop.
        const std::size_t span = kLook ? needle_.size() - 1 : 0;
        const Probe probe(*this);
        const std::size_t from = i;
        for (; i + 32 + span <= size; i += 32) {
            if (probe.any<kLook>(p + i, span))
                if (const auto stop = closer<kLook>(probe, p, i, span)) return *stop;
        }
        // After the rounds, the last starts in one more that ends with the block: what it
        // shares with the rounds before holds no stop. Past it only the needle's last bytes fit.
        if (i > from && i < size) {
            const std::size_t j = size - 32 - span;
            if (probe.any<kLook>(p + j, span))
                if (const auto stop = closer<kLook>(probe, p, j, span)) return *stop;
            i = size - span;
        }
#endif
        const std::size_t n = needle_.size();
        for (; i < size; ++i) {
            if (static_cast<unsigned char>(p[i]) >= 0x80) return {i, true};
            if (kLook && size - i >= n && equal_at(p + i)) return {i, false};
        }
        return {size, false};
    }

#if defined(__SSE2__)
    // The needle's first and last bytes, each with the bit that folds an ASCII letter's case.
    struct Probe {
        explicit Probe(const LiteralScan& s)
            : first(_mm_set1_epi8(static_cast<char>(s.first_))),
              first_or(_mm_set1_epi8(static_cast<char>(s.first_or_))),
              last(_mm_set1_epi8(static_cast<char>(s.last_))),
              last_or(_mm_set1_epi8(static_cast<char>(s.last_or_))) {}
        static __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
        // All ones at each of the 16 starts from `p` where the first and last bytes fit.
        __m128i starts(const char* p, std::size_t span) const {
            const __m128i fa = _mm_cmpeq_epi8(_mm_or_si128(load(p), first_or), first);
            const __m128i lb = _mm_cmpeq_epi8(_mm_or_si128(load(p + span), last_or), last);
            return _mm_and_si128(fa, lb);
        }
        // True when the round of 32 starts from `p` holds a start or a byte beyond ASCII
        // (a start is all ones, a wide byte has its top bit).
        template <bool kLook>
        bool any(const char* p, std::size_t span) const {
            __m128i m = _mm_or_si128(load(p), load(p + 16));
            if constexpr (kLook) m = _mm_or_si128(m, _mm_or_si128(starts(p, span), starts(p + 16, span)));
            return _mm_movemask_epi8(m) != 0;
        }
        __m128i first, first_or, last, last_or;
    };

    static std::uint32_t bits(__m128i v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }

    // The first stop of the round of 32 starts at p + j, if any.
    template <bool kLook>
    std::optional<Stop> closer(const Probe& probe, const char* p, std::size_t j, std::size_t span) const {
        const std::uint32_t wide = bits(Probe::load(p + j)) | bits(Probe::load(p + j + 16)) << 16;
        const unsigned at = wide != 0 ? static_cast<unsigned>(std::countr_zero(wide)) : 32;
        if constexpr (kLook) {
            std::uint32_t starts = bits(probe.starts(p + j, span)) | bits(probe.starts(p + j + 16, span)) << 16;
            for (; starts != 0; starts &= starts - 1) {
                const auto s = static_cast<unsigned>(std::countr_zero(starts));
                if (s >= at) break;
                if (equal_at(p + j + s)) return Stop{j + s, false};
            }
        }
        if (at < 32) return Stop{j + at, true};
        return std::nullopt;
    }
#endif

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
FileScan scan_file(platform::ListedFile file, std::string_view path_text, ContentTest& test,
                   const std::atomic<bool>& cancel, std::vector<char>& buffer, std::vector<SearchHit>& hits) {
    std::optional<std::filesystem::path> path;  // made for the file's first result
    std::size_t held = 0;                       // buffer[0, held): the start of a line not yet tested
    std::uint64_t number = 0;                   // lines finished so far

    auto add_hit = [&](std::string_view line, std::uint64_t line_number) {
        if (line_number > UINT32_MAX) return;
        if (!path) path = platform::walked_path(path_text);
        hits.push_back(SearchHit{*path, static_cast<std::uint32_t>(line_number), hit_text(line)});
    };
    // One line, valid UTF-8. `ended_by_lf`: a carriage return before the line feed is part
    // of the line break; at the very end of the file it belongs to the line.
    auto one_line = [&](std::string_view line, bool ended_by_lf) -> FileScan {
        if (cancel.load(std::memory_order_relaxed)) return FileScan::Cancelled;
        ++number;
        if (ended_by_lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (test.matches(line)) add_hit(line, number);
        return FileScan::Text;
    };
    const std::optional<LiteralScan> literal =
        test.block_search() ? std::optional<LiteralScan>(std::in_place, test.needle(), test.exact()) : std::nullopt;
    // A block of whole lines, each ending with its line feed, searched for a literal. The
    // lines are counted up to each result, and to the block's end when `more` lines follow.
    auto literal_block = [&](std::string_view block, bool more) -> FileScan {
        if (cancel.load(std::memory_order_relaxed)) return FileScan::Cancelled;
        std::size_t counted = 0;  // `number` counts the lines of block[0, counted)
        for (std::size_t pos = 0; pos < block.size();) {
            const LiteralScan::Stop stop = literal->next(block, pos);
            if (stop.at >= block.size()) break;
            // The whole line around the stop; `pos` is always the start of a line.
            const std::size_t before = block.substr(pos, stop.at - pos).rfind('\n');
            const std::size_t start = before != std::string_view::npos ? pos + before + 1 : pos;
            const std::size_t end = block.find('\n', stop.at);
            std::string_view line = block.substr(start, end - start);
            bool hit = !stop.wide;
            if (stop.wide || !is_ascii(block.substr(stop.at, end - stop.at))) {
                if (!is_valid_utf8(line)) return FileScan::NotText;
            }
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (stop.wide) hit = test.matches(line);
            if (hit) {
                number += count_line_feeds(block.data() + counted, start - counted) + 1;
                counted = end + 1;
                add_hit(line, number);
            }
            pos = end + 1;
        }
        if (more) number += count_line_feeds(block.data() + counted, block.size() - counted);
        return FileScan::Text;
    };
    // A block of whole lines, each ending with its line feed, tested line by line.
    auto block_of_lines = [&](std::string_view block, bool more) -> FileScan {
        if (literal) return literal_block(block, more);
        if (cancel.load(std::memory_order_relaxed)) return FileScan::Cancelled;
        if (!is_valid_utf8(block)) return FileScan::NotText;
        while (!block.empty()) {
            const std::size_t lf = block.find('\n');
            if (const FileScan r = one_line(block.substr(0, lf), true); r != FileScan::Text) return r;
            block.remove_prefix(lf + 1);
        }
        return FileScan::Text;
    };

    std::uint64_t total = 0;  // bytes read
    for (;;) {
        if (buffer.size() < held + kReadChunk) buffer.resize(held + kReadChunk);
        auto got = file.file.read(buffer.data() + held, kReadChunk);
        if (!got) return FileScan::NotText;
        if (*got == 0) break;
        total += *got;
        // Once as many bytes came as the open file held, it is read whole without a further
        // read to learn that it ends; a file that had grown by then gave more, and is read on.
        const bool read_whole = total == file.size;
        const std::size_t last_lf = std::string_view(buffer.data() + held, *got).rfind('\n');
        const std::size_t size = held + *got;
        if (last_lf == std::string_view::npos) {
            if (size > kSearchMaxLineBytes) return FileScan::NotText;
            held = size;
            if (read_whole) break;
            continue;
        }
        const std::size_t whole = held + last_lf + 1;
        const std::string_view block(buffer.data(), whole);
        if (whole - 1 > kSearchMaxLineBytes && block.find('\n') > kSearchMaxLineBytes) return FileScan::NotText;
        held = size - whole;
        if (const FileScan r = block_of_lines(block, !read_whole || held > 0); r != FileScan::Text) return r;
        std::memmove(buffer.data(), buffer.data() + whole, held);
        if (read_whole) break;
    }
    // The last line, when the file does not end with a line feed.
    if (held == 0) return FileScan::Text;
    const std::string_view last(buffer.data(), held);
    if (!is_valid_utf8(last)) return FileScan::NotText;
    return one_line(last, false);
}

FileScan scan_file(std::string_view path, ContentTest& test, const std::atomic<bool>& cancel, std::vector<char>& buffer,
                   std::vector<SearchHit>& hits) {
    auto file = platform::open_listed_regular_file(path_from_utf8(path));
    if (!file) return FileScan::NotText;
    return scan_file(std::move(*file), path, test, cancel, buffer, hits);
}

}  // namespace tf
