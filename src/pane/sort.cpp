#include "pane/sort.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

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

void append_natural_key(std::string_view s, std::string& out) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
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
        ++i;
        if (b == ' ' || (b >= 9 && b <= 13)) continue;
        out.push_back(static_cast<char>((b >= 'A' && b <= 'Z') ? b + 32 : b));
    }
}

std::string natural_key(std::string_view name) {
    std::string k;
    k.reserve(name.size() + 4);
    append_natural_key(name, k);
    return k;
}

namespace {

// One row during a sort: its key's first eight bytes as a big-endian number (zero padded),
// where the rest of its key lies in the arena, and its place in the input.
struct SortRecord {
    std::uint64_t head;
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t index;
    std::uint32_t group;  // 0 folders, 1 other rows
};

std::uint64_t head_of(std::string_view key) {
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < 8; ++i) h = (h << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return h;
}

void append_be64(std::string& out, std::uint64_t v) {
    for (int sh = 56; sh >= 0; sh -= 8) out.push_back(static_cast<char>((v >> sh) & 0xFF));
}

// The key of one row under a column, appended to the arena.
template <class Row>
void append_row_key(const Row& e, SortColumn column, std::string& arena) {
    switch (column) {
        case SortColumn::Name: append_natural_key(e.name, arena); break;
        case SortColumn::Extension:
            // The extension's bytes with 0 written as 0 1, then 0 0: a proper prefix sorts
            // first and equal extensions go on to the name.
            for (char c : e.extension) {
                arena.push_back(c);
                if (c == '\0') arena.push_back('\1');
            }
            arena.push_back('\0');
            arena.push_back('\0');
            append_natural_key(e.name, arena);
            break;
        case SortColumn::Size: append_be64(arena, e.is_dir ? 0 : e.size); break;
        case SortColumn::Modified:
            // No time is lower than any time.
            arena.push_back(e.modified ? '\1' : '\0');
            if (e.modified) append_be64(arena, *e.modified);
            break;
    }
}

// The order a stable sort by entry_compare gives the rows (folders first): indices into
// `rows`, which has at least two rows.
template <class Rows>
std::vector<std::uint32_t> sorted_order(const Rows& rows, SortColumn column, SortOrder order) {
    const std::size_t n = rows.size();
    std::string arena;
    std::size_t guess = 0;
    if (column == SortColumn::Name || column == SortColumn::Extension)
        for (std::size_t i = 0; i < n; ++i) {
            const auto& e = rows[i];
            guess += e.name.size() + 2 + (column == SortColumn::Extension ? e.extension.size() + 2 : 0);
        }
    else guess = n * 9;
    arena.reserve(guess);
    std::vector<SortRecord> recs(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = arena.size();
        const auto& e = rows[i];
        append_row_key(e, column, arena);
        recs[i].offset = static_cast<std::uint32_t>(at);
        recs[i].length = static_cast<std::uint32_t>(arena.size() - at);
        recs[i].index = static_cast<std::uint32_t>(i);
        recs[i].group = e.is_dir ? 0 : 1;
    }
    const char* base = arena.data();
    for (auto& r : recs) r.head = head_of(std::string_view(base + r.offset, r.length));

    // Three-way order of two keys under the column: the head, then the bytes past it.
    auto key_order = [base](const SortRecord& a, const SortRecord& b) -> int {
        if (a.head != b.head) return a.head < b.head ? -1 : 1;
        if (a.length <= 8 || b.length <= 8) return a.length == b.length ? 0 : a.length < b.length ? -1 : 1;
        const std::uint32_t la = a.length - 8, lb = b.length - 8;
        const int c = std::memcmp(base + a.offset + 8, base + b.offset + 8, std::min(la, lb));
        if (c != 0) return c;
        return la == lb ? 0 : la < lb ? -1 : 1;
    };
    // Equal keys keep their input order, so the result is the stable sort's.
    const bool desc = order == SortOrder::Desc;
    std::sort(recs.begin(), recs.end(), [&](const SortRecord& a, const SortRecord& b) {
        if (a.group != b.group) return a.group < b.group;
        const int c = key_order(a, b);
        if (c != 0) return desc ? c > 0 : c < 0;
        return a.index < b.index;
    });
    std::string().swap(arena);
    std::vector<std::uint32_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = recs[i].index;
    return out;
}

}  // namespace

void sort_entries(std::vector<FileEntry>& rows, SortColumn column, SortOrder order) {
    const std::size_t n = rows.size();
    if (n < 2) return;
    if (n > UINT32_MAX) throw std::length_error("too many rows to sort");
    const std::vector<std::uint32_t> perm = sorted_order(rows, column, order);
    std::vector<FileEntry> sorted;
    sorted.reserve(n);
    for (std::uint32_t i : perm) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

void sort_entries(Listing& rows, SortColumn column, SortOrder order) {
    const std::size_t n = rows.size();
    if (n < 2) return;
    if (n > UINT32_MAX) throw std::length_error("too many rows to sort");
    const std::vector<std::uint32_t> perm = sorted_order(rows, column, order);
    rows.reorder(perm);
}

}  // namespace tf
