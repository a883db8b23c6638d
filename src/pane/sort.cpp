#include "pane/sort.h"

#include <algorithm>
#include <cstdint>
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

char* put_utf8(char* w, char32_t c) {
    if (c < 0x80) {
        *w++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *w++ = static_cast<char>(0xC0 | (c >> 6));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *w++ = static_cast<char>(0xE0 | (c >> 12));
        *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *w++ = static_cast<char>(0xF0 | (c >> 18));
        *w++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return w;
}

// The key of a name, its building stopped once `out` holds at least `limit` bytes. The
// key is written in place: it takes at most six bytes a byte of the name and 16 more (a
// character of two bytes or more lower-cases to at most three of four bytes; a digit run
// adds at most two bytes, or ten to a run of 240 digits and more).
void append_natural_key_upto(std::string_view s, std::string& out, std::size_t limit) {
    const std::size_t start = out.size();
    const std::size_t n = s.size();
    out.resize_and_overwrite(start + 6 * n + 16, [&](char* buf, std::size_t) {
        char* w = buf + start;
        const char* const stop = limit - start < 6 * n + 16 ? buf + limit : nullptr;
        std::size_t i = 0;
        while (i < n && (stop == nullptr || w < stop)) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b >= 0x80) {
                char32_t low[3];
                const int k = lower_char_full(decode_utf8_at(s, i), low);
                for (int j = 0; j < k; ++j)
                    if (!is_white_space(low[j])) w = put_utf8(w, low[j]);
                continue;
            }
            if (b >= '0' && b <= '9') {
                std::size_t j = i;
                while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
                const std::size_t len = j - i;
                if (b == '0') {
                    std::memcpy(w, s.data() + i, len);
                    w += len;
                    *w++ = '\0';
                } else {
                    *w++ = '1';
                    if (len < 0xF0) {
                        *w++ = static_cast<char>(len);
                    } else {
                        // Longer runs: a marker above every one-byte length, then 8 bytes.
                        *w++ = static_cast<char>(0xF0);
                        for (int sh = 56; sh >= 0; sh -= 8) *w++ = static_cast<char>((std::uint64_t(len) >> sh) & 0xFF);
                    }
                    std::memcpy(w, s.data() + i, len);
                    w += len;
                }
                i = j;
                continue;
            }
            ++i;
            if (b == ' ' || (b >= 9 && b <= 13)) continue;
            *w++ = static_cast<char>((b >= 'A' && b <= 'Z') ? b + 32 : b);
        }
        return static_cast<std::size_t>(w - buf);
    });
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

// One row during a sort is one number: above, a few bytes of its key from the depth its
// run has reached and, in four bits, how many of the key's bytes lie there or beyond
// (one more than the bytes taken: it goes on past them); below, its place in the input, in
// as few bits as the row count needs. Comparing the numbers orders rows by those bytes,
// then by place, so equal keys keep their input order. Rows with equal bytes up to a depth
// form a run, whose next bytes are taken when the run is sorted, so the sort never holds
// every key at once: a run of up to kKeyRun rows is sorted by its rows' whole keys, built
// for it alone, and a longer one by their next bytes, built again up to the bytes needed.
using SortItem = std::uint64_t;

// Runs this short are sorted by their whole keys at once, when those take at most
// kKeyRunBytes.
constexpr std::size_t kKeyRun = 4096;
constexpr std::size_t kKeyRunBytes = std::size_t{256} << 10;

// The room beside the items for the chunks a run's rows give ahead in one visit
// (take_chunks_ahead): three chunks a visit take 20 bytes a row of the run, two take 12;
// a longer run takes one chunk a visit.
constexpr std::size_t kAheadBytes = std::size_t{3} << 20;

// A row of a run sorted by whole keys: its key's eight bytes from the run's depth as a
// big-endian number (zero padded), where its key lies, and its place in the run.
struct RunKey {
    std::uint64_t head;
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t pos;
};

// How rows of a sort of n rows are packed into a SortItem.
struct ItemLayout {
    explicit ItemLayout(std::size_t n, bool descending) : desc(descending) {
        while (index_bits < 32 && (std::uint64_t{1} << index_bits) < n) ++index_bits;
        chunk_bytes = std::min<std::size_t>(7, (64 - index_bits - 4) / 8);
        chunk_mask = (std::uint64_t{1} << (chunk_bytes * 8 + 4)) - 1;
    }
    std::uint64_t index_mask() const { return (std::uint64_t{1} << index_bits) - 1; }
    std::uint32_t index(SortItem s) const { return static_cast<std::uint32_t>(s & index_mask()); }
    // The key bytes and count of the item, in ascending terms.
    std::uint64_t chunk(SortItem s) const {
        const std::uint64_t c = s >> index_bits;
        return desc ? ~c & chunk_mask : c;
    }
    // True when the item's key goes on past the bytes taken.
    bool goes_on(SortItem s) const { return (chunk(s) & 0xF) > chunk_bytes; }
    SortItem make(std::string_view key, std::size_t depth, std::uint32_t index) const {
        std::uint64_t c = 0;
        for (std::size_t i = 0; i < chunk_bytes; ++i)
            c = (c << 8) | (depth + i < key.size() ? static_cast<unsigned char>(key[depth + i]) : 0u);
        const std::size_t rest = key.size() > depth ? key.size() - depth : 0;
        c = (c << 4) | (rest > chunk_bytes ? chunk_bytes + 1 : rest);
        if (desc) c = ~c & chunk_mask;
        return (c << index_bits) | index;
    }

    bool desc;
    unsigned index_bits = 1;
    std::size_t chunk_bytes = 0;
    std::uint64_t chunk_mask = 0;
};

// Sorts n distinct numbers in place. Long ranges go by their highest eight bits that
// differ, each range of equal bits sorted the same way from the next bits down (the items
// of a run share their high bits: the bits are found, not assumed), without a second
// array; short ranges by std::sort.
constexpr std::size_t kRadixFrom = 1024;

void sort_items(SortItem* a, std::size_t n) {
    if (n < kRadixFrom) {
        std::sort(a, a + n);
        return;
    }
    std::uint64_t differ = 0;
    const SortItem first = a[0];
    for (std::size_t i = 1; i < n; ++i) differ |= a[i] ^ first;
    if (differ == 0) return;
    const int top = 63 - __builtin_clzll(differ);
    const unsigned shift = top >= 7 ? static_cast<unsigned>(top - 7) : 0;
    std::size_t count[256] = {};
    for (std::size_t i = 0; i < n; ++i) ++count[(a[i] >> shift) & 0xFF];
    std::size_t head[256], end[256];
    for (std::size_t d = 0, at = 0; d < 256; ++d) {
        head[d] = at;
        at += count[d];
        end[d] = at;
    }
    // Each bucket's unsettled items go to the buckets their bits name, the item met there
    // carried on, until one belongs where the chain started.
    for (std::size_t d = 0; d < 256; ++d) {
        while (head[d] < end[d]) {
            SortItem v = a[head[d]];
            for (std::size_t to = (v >> shift) & 0xFF; to != d; to = (v >> shift) & 0xFF) std::swap(v, a[head[to]++]);
            a[head[d]++] = v;
        }
    }
    for (std::size_t d = 0, at = 0; d < 256; at += count[d], ++d)
        if (count[d] > 1) sort_items(a + at, count[d]);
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

// A loop over a run's items reads the rows in a scattered order: the record of the item
// kRecordAhead places on and the name of the one kNameAhead places on (whose record was
// asked for before) are asked for ahead, so that several rows come in at once.
constexpr std::size_t kRecordAhead = 16;
constexpr std::size_t kNameAhead = 8;
[[gnu::always_inline]] inline void fetch_ahead(const Listing& rows, const SortItem* items, std::size_t i, std::size_t e,
                                               const ItemLayout& layout) {
    if (i + kRecordAhead < e) rows.prefetch_record(layout.index(items[i + kRecordAhead]));
    if (i + kNameAhead < e) rows.prefetch_name(layout.index(items[i + kNameAhead]));
}
void fetch_ahead(const std::vector<FileEntry>&, const SortItem*, std::size_t, std::size_t, const ItemLayout&) {}

template <class Rows>
void append_key_of(const Rows& rows, std::size_t i, SortColumn column, std::string& out, std::size_t limit) {
    if (column == SortColumn::Name) append_natural_key_upto(name_of(rows, i), out, limit);
    else append_row_key(rows[i], column, out, limit);
}

template <class Rows>
class RunSorter {
public:
    RunSorter(const Rows& rows, SortColumn column, const ItemLayout& layout)
        : rows_(rows), column_(column), layout_(layout) {}

    // Sorts items [b, e), whose keys are equal before `depth`, by key then input place.
    void sort(SortItem* items, std::size_t b, std::size_t e) {
        if (e - b < 2) return;
        std::vector<Frame> stack;
        descend(items, stack, b, e, e, 0, SIZE_MAX);
        const unsigned shift = layout_.index_bits;
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.scan >= f.e) {
                stack.pop_back();
                continue;
            }
            // The next run of equal chunks that goes on past them.
            const std::size_t rb = f.scan;
            const std::uint64_t v = items[rb] >> shift;
            std::size_t re = rb + 1;
            while (re < f.e && items[re] >> shift == v) ++re;
            f.scan = re;
            if (re - rb < 2 || !layout_.goes_on(items[rb])) continue;
            const std::size_t depth = f.depth + layout_.chunk_bytes, limit = f.limit, reach = f.e;
            descend(items, stack, rb, re, reach, depth, limit);  // f is not used past this point
        }
    }

private:
    // Items [b, e) whose chunks were taken at `depth` and sorted: its runs of equal chunks
    // that go on are sorted at the next depth when the frame is scanned. A run whose whole
    // keys took too much room is not tried again by whole keys until it has split into
    // shorter runs (`limit`: the rows a run must have fewer of).
    struct Frame {
        std::size_t b, e, depth, scan, limit;
    };

    // Sorts the run [b, e), whose keys are equal before `depth`, or leaves a frame for it;
    // the items up to `reach` are read next. Under take_chunks_ahead (`ahead` false) a run
    // is not sorted by chunks taken ahead, which would take next_ and rows_of_ in use.
    void descend(SortItem* items, std::vector<Frame>& stack, std::size_t b, std::size_t e, std::size_t reach,
                 std::size_t depth, std::size_t limit, bool ahead = true) {
        const std::size_t n = e - b;
        if (n <= kKeyRun && n < limit) {
            if (sort_by_keys(items + b, n, reach - b, depth)) return;
            limit = n;
        }
        if (ahead && n * (sizeof(SortItem) + sizeof(std::uint32_t)) <= kAheadBytes) {
            take_chunks_ahead(items, stack, b, e, depth, limit);
            return;
        }
        take_chunks(items, b, e, depth);
        stack.push_back({b, e, depth, b, limit});
    }

private:
    void take_chunks(SortItem* items, std::size_t b, std::size_t e, std::size_t depth) {
        for (std::size_t i = b; i < e; ++i) {
            // The first pass reads the rows in order; a run's rows lie scattered.
            if (depth > 0) fetch_ahead(rows_, items, i, e, layout_);
            const std::uint32_t index = layout_.index(items[i]);
            key_.clear();
            append_key_of(rows_, index, column_, key_, depth + layout_.chunk_bytes + 1);
            items[i] = layout_.make(key_, depth, index);
        }
        sort_items(items + b, e - b);
    }

    // The run [b, e), whose keys are equal before `depth`, sorted by its chunks at `depth`
    // and at the one or two depths after it, all taken in one visit of each row: a run's
    // items are in input order, so the visits go forward through the rows, where the rows
    // of a run of equal first chunks, sorted by those, lie scattered. Each item holds the
    // row's place in the run while the later chunks are kept beside it (`next_`, and
    // `rows_of_` the rows of the places); places and rows keep the same order, so ties
    // break alike. The runs that go on past the chunks taken are sorted deeper, by whole
    // keys or from frames.
    void take_chunks_ahead(SortItem* items, std::vector<Frame>& stack, std::size_t b, std::size_t e, std::size_t depth,
                           std::size_t limit) {
        const std::size_t n = e - b, c = layout_.chunk_bytes;
        const std::size_t ahead = n * (2 * sizeof(SortItem) + sizeof(std::uint32_t)) <= kAheadBytes ? 3 : 2;
        next_.resize(n * (ahead - 1));
        rows_of_.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            if (depth > 0) fetch_ahead(rows_, items + b, k, n, layout_);
            const std::uint32_t index = layout_.index(items[b + k]);
            key_.clear();
            append_key_of(rows_, index, column_, key_, depth + ahead * c + 1);
            items[b + k] = layout_.make(key_, depth, static_cast<std::uint32_t>(k));
            for (std::size_t j = 1; j < ahead; ++j)
                next_[k * (ahead - 1) + j - 1] = layout_.make(key_, depth + j * c, 0);
            rows_of_[k] = index;
        }
        sort_items(items + b, e - b);
        settle(items, stack, b, e, depth, 0, ahead, limit);
    }

    // Items [b, e) of take_chunks_ahead holding the chunks at `depth` + `level` chunks and
    // places in the run, sorted: their runs of equal chunks are sorted by the next chunks
    // kept, and every item is given its row back once its run is settled or goes on past
    // the chunks kept (its rows are then read: the items up to its end hold rows).
    void settle(SortItem* items, std::vector<Frame>& stack, std::size_t b, std::size_t e, std::size_t depth,
                std::size_t level, std::size_t ahead, std::size_t limit) {
        const unsigned shift = layout_.index_bits;
        for (std::size_t rb = b; rb < e;) {
            const std::uint64_t v = items[rb] >> shift;
            std::size_t re = rb + 1;
            while (re < e && items[re] >> shift == v) ++re;
            const bool deeper = re - rb > 1 && layout_.goes_on(items[rb]);
            if (deeper && level + 1 < ahead) {
                for (std::size_t i = rb; i < re; ++i) {
                    const std::uint32_t k = layout_.index(items[i]);
                    items[i] = next_[k * (ahead - 1) + level] | k;
                }
                sort_items(items + rb, re - rb);
                settle(items, stack, rb, re, depth, level + 1, ahead, limit);
            } else {
                for (std::size_t i = rb; i < re; ++i)
                    items[i] = (items[i] & ~layout_.index_mask()) | rows_of_[layout_.index(items[i])];
                if (deeper) descend(items, stack, rb, re, re, depth + (level + 1) * layout_.chunk_bytes, limit, false);
            }
            rb = re;
        }
    }

    // A run whose keys are equal before `depth`, sorted by their whole keys; false, the
    // run left as it was, when those would take more than kKeyRunBytes. The `reach` items
    // from the run's first on (the run and the runs after it) are read next: the rows
    // asked for ahead go on past the run's end into the runs that follow.
    bool sort_by_keys(SortItem* items, std::size_t n, std::size_t reach, std::size_t depth) {
        keys_.clear();
        run_.clear();
        for (std::size_t i = 0; i < n; ++i) {
            fetch_ahead(rows_, items, i, reach, layout_);
            const std::size_t at = keys_.size();
            append_key_of(rows_, layout_.index(items[i]), column_, keys_, SIZE_MAX);
            if (keys_.size() > kKeyRunBytes) return false;
            run_.push_back({0, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(keys_.size() - at),
                            static_cast<std::uint32_t>(i)});
        }
        const char* base = keys_.data();
        for (RunKey& k : run_) {
            std::uint64_t h = 0;
            for (std::size_t i = depth; i < depth + 8; ++i)
                h = (h << 8) | (i < k.length ? static_cast<unsigned char>(base[k.offset + i]) : 0u);
            k.head = h;
        }
        // Past the depth: the head, then the bytes past it, a proper prefix first.
        auto order = [base, depth](const RunKey& a, const RunKey& b) -> int {
            if (a.head != b.head) return a.head < b.head ? -1 : 1;
            const std::size_t la = a.length - depth, lb = b.length - depth;
            if (la > 8 && lb > 8) {
                const int c =
                    std::memcmp(base + a.offset + depth + 8, base + b.offset + depth + 8, std::min(la, lb) - 8);
                if (c != 0) return c;
            }
            return la == lb ? 0 : la < lb ? -1 : 1;
        };
        // The run's items are in input order: their place in the run breaks ties.
        const bool desc = layout_.desc;
        std::sort(run_.begin(), run_.end(), [&](const RunKey& a, const RunKey& b) {
            const int c = order(a, b);
            if (c != 0) return desc ? c > 0 : c < 0;
            return a.pos < b.pos;
        });
        held_.assign(items, items + n);
        for (std::size_t i = 0; i < n; ++i) items[i] = held_[run_[i].pos];
        return true;
    }

    const Rows& rows_;
    const SortColumn column_;
    const ItemLayout layout_;
    std::string key_;
    std::string keys_;
    std::vector<RunKey> run_;
    std::vector<SortItem> held_;
    std::vector<SortItem> next_;
    std::vector<std::uint32_t> rows_of_;
};

// The order a stable sort by entry_compare gives the rows (folders first): items whose
// indices (layout.index) are the rows' places in `rows`, which has at least two rows.
template <class Rows>
PodBuffer<SortItem> sorted_order(const Rows& rows, const ItemLayout& layout, SortColumn column) {
    const std::size_t n = rows.size();
    PodBuffer<SortItem> items;
    items.resize(n);
    std::size_t folders = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (is_dir_of(rows, i)) items[folders++] = i;
    for (std::size_t i = 0, f = folders; i < n; ++i)
        if (!is_dir_of(rows, i)) items[f++] = i;
    RunSorter<Rows> sorter(rows, column, layout);
    sorter.sort(items.data(), 0, folders);
    sorter.sort(items.data(), folders, n);
    return items;
}

}  // namespace

void sort_entries(std::vector<FileEntry>& rows, SortColumn column, SortOrder order) {
    const std::size_t n = rows.size();
    if (n < 2) return;
    if (n > UINT32_MAX) throw std::length_error("too many rows to sort");
    const ItemLayout layout(n, order == SortOrder::Desc);
    const PodBuffer<SortItem> perm = sorted_order(rows, layout, column);
    std::vector<FileEntry> sorted;
    sorted.reserve(n);
    for (const SortItem i : perm) sorted.push_back(std::move(rows[layout.index(i)]));
    rows = std::move(sorted);
}

void sort_entries(Listing& rows, SortColumn column, SortOrder order) {
    const std::size_t n = rows.size();
    if (n < 2) return;
    if (n > UINT32_MAX) throw std::length_error("too many rows to sort");
    const ItemLayout layout(n, order == SortOrder::Desc);
    PodBuffer<SortItem> perm = sorted_order(rows, layout, column);
    for (SortItem& s : perm) s = layout.index(s);
    rows.permute(std::span<std::uint64_t>(perm.data(), perm.size()));
}

}  // namespace tf
