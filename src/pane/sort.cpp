#include "pane/sort.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "pane/pod_buffer.h"
#include "util/text_case.h"
#include "util/utf8.h"

namespace tf {
namespace {

// The lower-cased code points of a name, one at a time. ASCII is handled inline; other
// characters are decoded and lower-cased out of line.
class LowerStream {
public:
    explicit LowerStream(std::string_view s) : s_(s) {}
    // The current code point, or false at the end.
    bool peek(char32_t& c) {
        if (pi_ < np_) {
            c = pend_[pi_];
            return true;
        }
        if (i_ >= s_.size()) return false;
        const auto b = static_cast<unsigned char>(s_[i_]);
        if (b < 0x80) [[likely]] {
            c = (b >= 'A' && b <= 'Z') ? b + 32 : b;
            return true;
        }
        c = decode_and_lower();
        return true;
    }
    // Moves past the code point that peek gave.
    void advance() {
        if (pi_ < np_) {
            if (++pi_ == np_) np_ = pi_ = 0;
        } else {
            ++i_;
        }
    }

private:
    [[gnu::noinline]] char32_t decode_and_lower() {
        const char32_t raw = decode_utf8_at(s_, i_);
        np_ = lower_char_full(raw, pend_);
        pi_ = 0;
        return pend_[0];
    }
    std::string_view s_;
    std::size_t i_ = 0;
    char32_t pend_[3]{};
    int np_ = 0, pi_ = 0;
};

[[gnu::noinline]] bool is_unicode_white_space(char32_t c) {
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

inline bool is_white_space(char32_t c) {
    if (c < 0x80) [[likely]]
        return c == ' ' || (c >= 9 && c <= 13);
    return is_unicode_white_space(c);
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

std::weak_ordering order_of(char32_t a, char32_t b) {
    return a < b ? std::weak_ordering::less : std::weak_ordering::greater;
}

}  // namespace

std::weak_ordering natural_compare(std::string_view a, std::string_view b) {
    LowerStream A(a), B(b);
    for (;;) {
        char32_t ca = 0, cb = 0;
        bool ha, hb;
        while ((ha = A.peek(ca)) && is_white_space(ca)) A.advance();
        while ((hb = B.peek(cb)) && is_white_space(cb)) B.advance();
        if (!ha || !hb) {
            if (ha == hb) return std::weak_ordering::equivalent;
            return ha ? std::weak_ordering::greater : std::weak_ordering::less;
        }
        if (is_digit(ca) && is_digit(cb)) {
            const bool by_digit = ca == '0' || cb == '0';
            int diff = 0;
            for (;;) {
                const bool da = A.peek(ca) && is_digit(ca);
                const bool db = B.peek(cb) && is_digit(cb);
                if (!da || !db) {
                    if (da != db) return da ? std::weak_ordering::greater : std::weak_ordering::less;
                    if (diff != 0) return diff < 0 ? std::weak_ordering::less : std::weak_ordering::greater;
                    break;
                }
                if (ca != cb) {
                    if (by_digit) return order_of(ca, cb);
                    if (diff == 0) diff = ca < cb ? -1 : 1;
                }
                A.advance();
                B.advance();
            }
            continue;
        }
        if (ca != cb) return order_of(ca, cb);
        A.advance();
        B.advance();
    }
}

bool entry_compare(const FileEntry& a, const FileEntry& b, bool folders_first, SortColumn column, SortOrder order,
                   const FolderSizeLookup& folder_size) {
    if (folders_first && a.is_dir != b.is_dir) return a.is_dir;
    std::weak_ordering r = std::weak_ordering::equivalent;
    switch (column) {
        case SortColumn::Name: r = natural_compare(a.name, b.name); break;
        case SortColumn::Extension: {
            const int c = a.extension.compare(b.extension);
            r = c < 0   ? std::weak_ordering::less
                : c > 0 ? std::weak_ordering::greater
                        : natural_compare(a.name, b.name);
            break;
        }
        case SortColumn::Size: {
            auto size_of = [&](const FileEntry& e) -> std::uint64_t {
                if (!e.is_dir) return e.size;
                if (!folder_size) return 0;
                return folder_size(e.path).value_or(0);
            };
            r = size_of(a) <=> size_of(b);
            break;
        }
        case SortColumn::Modified:
            if (a.modified && b.modified) r = *a.modified <=> *b.modified;
            else r = a.modified.has_value() <=> b.modified.has_value();
            break;
    }
    if (order == SortOrder::Desc) r = 0 <=> r;
    return r < 0;
}

namespace {

// The key of a name, its building stopped once `out` holds at least `limit` bytes.
void append_natural_key_upto(std::string_view s, std::string& out, std::size_t limit) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n && out.size() < limit) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80) {
            char32_t low[3];
            const int k = lower_char_full(decode_utf8_at(s, i), low);
            for (int j = 0; j < k; ++j)
                if (!is_white_space(low[j])) append_utf8(out, low[j]);
            continue;
        }
        if (b >= '0' && b <= '9') {
            std::size_t j = i;
            while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
            const std::string_view run = s.substr(i, j - i);
            if (b == '0') {
                out.append(run);
                out.push_back('\0');
            } else {
                out.push_back('1');
                const std::size_t len = run.size();
                if (len < 0xF0) {
                    out.push_back(static_cast<char>(len));
                } else {
                    // Longer runs: a marker above every one-byte length, then 8 bytes.
                    out.push_back(static_cast<char>(0xF0));
                    for (int sh = 56; sh >= 0; sh -= 8)
                        out.push_back(static_cast<char>((std::uint64_t(len) >> sh) & 0xFF));
                }
                out.append(run);
            }
            i = j;
            continue;
        }
        // A stretch of other ASCII characters, lower-cased, white space left out.
        std::size_t j = i + 1;
        while (j < n) {
            const auto c = static_cast<unsigned char>(s[j]);
            if (c >= 0x80 || (c >= '0' && c <= '9')) break;
            ++j;
        }
        const std::size_t at = out.size();
        out.resize(at + (j - i));
        char* w = out.data() + at;
        for (; i < j; ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c == ' ' || (c >= 9 && c <= 13)) continue;
            *w++ = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
        }
        out.resize(static_cast<std::size_t>(w - out.data()));
    }
}

}  // namespace

void append_natural_key(std::string_view s, std::string& out) { append_natural_key_upto(s, out, SIZE_MAX); }

std::string natural_key(std::string_view name) {
    std::string k;
    k.reserve(name.size() + 4);
    append_natural_key(name, k);
    return k;
}

namespace {

// One row during a sort: seven bytes of its key from the depth its run has reached and,
// in the low byte, how many of the key's bytes lie there or beyond (8: more than seven);
// then its place in the input. Rows with equal keys up to a depth form a run, whose
// next seven bytes are taken when the run is sorted, so the sort compares numbers and
// never holds the keys themselves: a key is built again, up to the bytes needed, when
// its row's run goes deeper.
struct SortItem {
    std::uint32_t hi;
    std::uint32_t lo;
    std::uint32_t index;
};
static_assert(sizeof(SortItem) == 12);

constexpr std::size_t kChunk = 7;
// Runs this short are sorted by their whole keys at once.
constexpr std::size_t kSmallRun = 16;

std::uint64_t chunk_value(const SortItem& s) { return (std::uint64_t{s.hi} << 32) | s.lo; }

void set_chunk(SortItem& s, std::string_view key, std::size_t depth) {
    std::uint64_t c = 0;
    for (std::size_t i = 0; i < kChunk; ++i)
        c = (c << 8) | (depth + i < key.size() ? static_cast<unsigned char>(key[depth + i]) : 0u);
    const std::size_t rest = key.size() > depth ? key.size() - depth : 0;
    c = (c << 8) | (rest > kChunk ? kChunk + 1 : rest);
    s.hi = static_cast<std::uint32_t>(c >> 32);
    s.lo = static_cast<std::uint32_t>(c);
}

void append_be64(std::string& out, std::uint64_t v) {
    for (int sh = 56; sh >= 0; sh -= 8) out.push_back(static_cast<char>((v >> sh) & 0xFF));
}

// The key of one row under a column, appended to `out` until it holds `limit` bytes at
// least (or the whole key).
template <class Row>
void append_row_key(const Row& e, SortColumn column, std::string& out, std::size_t limit) {
    switch (column) {
        case SortColumn::Name: append_natural_key_upto(e.name, out, limit); break;
        case SortColumn::Extension:
            // The extension's bytes with 0 written as 0 1, then 0 0: a proper prefix sorts
            // first and equal extensions go on to the name.
            for (char c : e.extension) {
                out.push_back(c);
                if (c == '\0') out.push_back('\1');
            }
            out.push_back('\0');
            out.push_back('\0');
            append_natural_key_upto(e.name, out, limit);
            break;
        case SortColumn::Size: append_be64(out, e.is_dir ? 0 : e.size); break;
        case SortColumn::Modified:
            // No time is lower than any time.
            out.push_back(e.modified ? '\1' : '\0');
            if (e.modified) append_be64(out, *e.modified);
            break;
    }
}

// A row's name and kind without building the whole row.
std::string_view name_of(const Listing& rows, std::size_t i) { return rows.name_at(i); }
std::string_view name_of(const std::vector<FileEntry>& rows, std::size_t i) { return rows[i].name; }
bool is_dir_of(const Listing& rows, std::size_t i) { return rows.is_dir_at(i); }
bool is_dir_of(const std::vector<FileEntry>& rows, std::size_t i) { return rows[i].is_dir; }

template <class Rows>
void append_key_of(const Rows& rows, std::size_t i, SortColumn column, std::string& out, std::size_t limit) {
    if (column == SortColumn::Name) append_natural_key_upto(name_of(rows, i), out, limit);
    else append_row_key(rows[i], column, out, limit);
}

template <class Rows>
class RunSorter {
public:
    RunSorter(const Rows& rows, SortColumn column, bool desc) : rows_(rows), column_(column), desc_(desc) {}

    // Sorts items [b, e), whose keys are equal before `depth`, by key then input place.
    void sort(SortItem* items, std::size_t b, std::size_t e) {
        struct Frame {
            std::size_t b, e, depth, scan;
        };
        std::vector<Frame> stack;
        if (e - b < 2) return;
        if (e - b <= kSmallRun) {
            sort_small(items + b, e - b);
            return;
        }
        take_chunks(items, b, e, 0);
        stack.push_back({b, e, 0, b});
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.scan >= f.e) {
                stack.pop_back();
                continue;
            }
            // The next run of equal chunks that goes on past them.
            const std::size_t rb = f.scan;
            const std::uint64_t v = chunk_value(items[rb]);
            std::size_t re = rb + 1;
            while (re < f.e && chunk_value(items[re]) == v) ++re;
            f.scan = re;
            if (re - rb < 2 || (v & 0xFF) <= kChunk) continue;
            const std::size_t depth = f.depth + kChunk;
            if (re - rb <= kSmallRun) {
                sort_small(items + rb, re - rb);
                continue;
            }
            take_chunks(items, rb, re, depth);
            stack.push_back({rb, re, depth, rb});  // f is not used past this point
        }
    }

private:
    void take_chunks(SortItem* items, std::size_t b, std::size_t e, std::size_t depth) {
        for (std::size_t i = b; i < e; ++i) {
            key_.clear();
            append_key_of(rows_, items[i].index, column_, key_, depth + kChunk + 1);
            set_chunk(items[i], key_, depth);
        }
        const bool desc = desc_;
        std::sort(items + b, items + e, [desc](const SortItem& x, const SortItem& y) {
            const std::uint64_t a = chunk_value(x), c = chunk_value(y);
            if (a != c) return desc ? a > c : a < c;
            return x.index < y.index;
        });
    }

    // A short run: its rows' whole keys, compared as bytes.
    void sort_small(SortItem* items, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            small_[i].clear();
            append_key_of(rows_, items[i].index, column_, small_[i], SIZE_MAX);
            order_[i] = static_cast<std::uint8_t>(i);
            held_[i] = items[i];
        }
        const bool desc = desc_;
        std::sort(order_, order_ + n, [&](std::uint8_t x, std::uint8_t y) {
            const int c = small_[x].compare(small_[y]);
            if (c != 0) return desc ? c > 0 : c < 0;
            return held_[x].index < held_[y].index;
        });
        for (std::size_t i = 0; i < n; ++i) items[i] = held_[order_[i]];
    }

    const Rows& rows_;
    const SortColumn column_;
    const bool desc_;
    std::string key_;
    std::string small_[kSmallRun];
    std::uint8_t order_[kSmallRun];
    SortItem held_[kSmallRun];
};

// The order a stable sort by entry_compare gives the rows (folders first): items whose
// `index` are the rows' places in `rows`, which has at least two rows.
template <class Rows>
PodBuffer<SortItem> sorted_order(const Rows& rows, SortColumn column, SortOrder order) {
    const std::size_t n = rows.size();
    PodBuffer<SortItem> items;
    items.resize(n);
    std::size_t folders = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (is_dir_of(rows, i)) items[folders++].index = static_cast<std::uint32_t>(i);
    for (std::size_t i = 0, f = folders; i < n; ++i)
        if (!is_dir_of(rows, i)) items[f++].index = static_cast<std::uint32_t>(i);
    RunSorter<Rows> sorter(rows, column, order == SortOrder::Desc);
    sorter.sort(items.data(), 0, folders);
    sorter.sort(items.data(), folders, n);
    return items;
}

}  // namespace

void sort_entries(std::vector<FileEntry>& rows, SortColumn column, SortOrder order) {
    const std::size_t n = rows.size();
    if (n < 2) return;
    if (n > UINT32_MAX) throw std::length_error("too many rows to sort");
    const PodBuffer<SortItem> perm = sorted_order(rows, column, order);
    std::vector<FileEntry> sorted;
    sorted.reserve(n);
    for (const SortItem& i : perm) sorted.push_back(std::move(rows[i.index]));
    rows = std::move(sorted);
}

void sort_entries(Listing& rows, SortColumn column, SortOrder order) {
    const std::size_t n = rows.size();
    if (n < 2) return;
    if (n > UINT32_MAX) throw std::length_error("too many rows to sort");
    const PodBuffer<SortItem> perm = sorted_order(rows, column, order);
    rows.permute([&perm](std::size_t i) -> std::size_t { return perm[i].index; });
}

}  // namespace tf
