#include "pane/sort.h"

#include <algorithm>

#include "util/text_case.h"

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
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

inline bool is_white_space(char32_t c) {
    if (c < 0x80) [[likely]] return c == ' ' || (c >= 9 && c <= 13);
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

bool entry_compare(const FileEntry& a, const FileEntry& b, bool folders_first, SortColumn column,
                   SortOrder order, const FolderSizeLookup& folder_size) {
    if (folders_first && a.is_dir != b.is_dir) return a.is_dir;
    std::weak_ordering r = std::weak_ordering::equivalent;
    switch (column) {
        case SortColumn::Name:
            r = natural_compare(a.name, b.name);
            break;
        case SortColumn::Extension: {
            const int c = a.extension.compare(b.extension);
            r = c < 0 ? std::weak_ordering::less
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
            if (a.modified && b.modified)
                r = *a.modified <=> *b.modified;
            else
                r = a.modified.has_value() <=> b.modified.has_value();
            break;
    }
    if (order == SortOrder::Desc) r = 0 <=> r;
    return r < 0;
}

void sort_entries(std::vector<FileEntry>& rows, SortColumn column, SortOrder order) {
    static const FolderSizeLookup kNoSizes;
    if (rows.size() < 2) return;
    // A stable sort of row numbers, then one move of every row: the rows themselves are
    // large and would be moved about log2(n) times each.
    std::vector<std::uint32_t> perm(rows.size());
    for (std::uint32_t i = 0; i < perm.size(); ++i) perm[i] = i;
    std::stable_sort(perm.begin(), perm.end(), [&](std::uint32_t a, std::uint32_t b) {
        return entry_compare(rows[a], rows[b], true, column, order, kNoSizes);
    });
    std::vector<FileEntry> sorted;
    sorted.reserve(rows.size());
    for (std::uint32_t i : perm) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

}  // namespace tf
