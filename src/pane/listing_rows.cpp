#include "pane/listing_rows.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "util/path_compare.h"

namespace tf {
namespace {

// Whether '\' separates names in paths under a folder of this text: in virtual paths, and
// in every local path on a system of drives.
bool backslash_separates(std::string_view folder) {
    return kLocalPathSyntax == PathSyntax::Drive || is_virtual_path(folder);
}
bool is_separator(char c, bool backslash) { return c == '/' || (backslash && c == '\\'); }

// The text path_join(folder, raw) would make equal `whole`, without building it.
bool joins_to(const std::string& b, std::string_view raw, std::string_view whole) {
    if (b.empty()) return whole == raw;
    const bool backslash = backslash_separates(b);
    const bool sep = !is_separator(b.back(), backslash);
    if (whole.size() != b.size() + (sep ? 1 : 0) + raw.size()) return false;
    if (whole.compare(0, b.size(), b) != 0) return false;
    if (sep && whole[b.size()] != (backslash ? '\\' : '/')) return false;
    return whole.substr(whole.size() - raw.size()) == raw;
}

// The last name of a path's text (after the last separator of its syntax).
std::string_view last_name_bytes(std::string_view p) {
    const bool backslash = backslash_separates(p);
    std::size_t i = p.size();
    while (i > 0 && !is_separator(p[i - 1], backslash)) --i;
    return p.substr(i);
}

}  // namespace

std::filesystem::path RowView::path() const {
    if (whole_path || folder == nullptr) return path_from_utf8(raw);
    return path_join(*folder, raw);
}

std::string_view RowView::raw_name() const { return whole_path ? last_name_bytes(raw) : raw; }

std::string_view RowView::path_bytes(std::string& buf) const {
    if (whole_path || folder == nullptr) return raw;
    const std::string& b = path_utf8(*folder);
    buf.clear();
    if (b.empty()) {
        buf.append(raw);
        return buf;
    }
    const bool backslash = backslash_separates(b);
    buf.append(b);
    if (!is_separator(b.back(), backslash)) buf.push_back(backslash ? '\\' : '/');
    buf.append(raw);
    return buf;
}

bool RowView::path_is(const std::filesystem::path& p) const {
    const std::string& s = path_utf8(p);
    if (whole_path || folder == nullptr || folder->empty()) return compare_paths(raw, s) == std::strong_ordering::equal;
    const std::string& f = path_utf8(*folder);
    if (joins_to(f, raw, s)) return true;
    // By components: the folder's, then the raw bytes' (split by the folder's syntax).
    const bool backslash = backslash_separates(f);
    PathComponentCursor pc(s), fc(f);
    if (pc.is_virtual() != fc.is_virtual() || pc.has_root() != fc.has_root() ||
        pc.root_is_rooted() != fc.root_is_rooted())
        return false;
    std::string_view a, b;
    while (fc.next(b))
        if (!pc.next(a) || a != b) return false;
    std::size_t i = 0;
    for (;;) {
        while (i < raw.size() && is_separator(raw[i], backslash)) ++i;
        if (i >= raw.size()) break;
        std::size_t j = i;
        while (j < raw.size() && !is_separator(raw[j], backslash)) ++j;
        const std::string_view part = raw.substr(i, j - i);
        i = j;
        if (part == ".") continue;
        if (!pc.next(a) || a != part) return false;
    }
    return !pc.next(a);
}

FileEntry RowView::entry() const {
    FileEntry e;
    e.name = std::string(name);
    e.path = path();
    e.extension = std::string(extension);
    e.size = size;
    e.modified = modified;
    e.is_dir = is_dir;
    e.is_link = is_link;
    e.hidden = hidden;
    e.is_parent = is_parent;
    return e;
}

bool operator==(const RowView& a, const RowView& b) {
    if (a.name != b.name || a.extension != b.extension || a.size != b.size || a.modified != b.modified ||
        a.is_dir != b.is_dir || a.is_link != b.is_link || a.hidden != b.hidden || a.is_parent != b.is_parent)
        return false;
    if (a.whole_path == b.whole_path && a.raw == b.raw &&
        (a.whole_path || (a.folder && b.folder && a.folder->native() == b.folder->native())))
        return true;
    return a.path().native() == b.path().native();
}

bool operator==(const RowView& a, const FileEntry& b) {
    return a.name == b.name && a.extension == b.extension && a.size == b.size && a.modified == b.modified &&
           a.is_dir == b.is_dir && a.is_link == b.is_link && a.hidden == b.hidden && a.is_parent == b.is_parent &&
           a.path().native() == b.path.native();
}

Listing Listing::from_entries(std::filesystem::path folder, const std::vector<FileEntry>& entries) {
    Listing out(std::move(folder));
    std::size_t text = 0;
    for (const FileEntry& e : entries) text += e.name.size() + e.extension.size();
    out.reserve(entries.size(), text);
    for (const FileEntry& e : entries) out.push_back(e);
    return out;
}

void Listing::clear() {
    rows_.clear();
    arena_.clear();
}

void Listing::shrink_to_fit() {
    rows_.shrink_to_fit();
    arena_.shrink_to_fit();
}

void Listing::reserve(std::size_t rows, std::size_t text_bytes) {
    rows_.reserve(rows);
    arena_.reserve(text_bytes);
}

void Listing::add_record(std::string_view name, std::string_view raw, std::string_view extension, std::uint64_t size,
                         std::optional<FileTime> modified, std::uint8_t flags) {
    if (name.size() > UINT32_MAX || raw.size() > UINT32_MAX || extension.size() > UINT32_MAX)
        throw std::length_error("listing row text too long");
    Record r{};
    r.size = size;
    r.modified = modified.value_or(0);
    r.text = arena_.size();
    r.name_len = static_cast<std::uint32_t>(name.size());
    r.raw_len = static_cast<std::uint32_t>(raw.size());
    r.ext_len = static_cast<std::uint32_t>(extension.size());
    r.flags = static_cast<std::uint8_t>(flags | (modified ? kHasTime : 0));
    arena_.append(name.data(), name.size());
    arena_.append(raw.data(), raw.size());
    arena_.append(extension.data(), extension.size());
    rows_.push_back(r);
}

void Listing::add(std::string_view raw, std::string_view name, std::string_view extension, std::uint64_t size,
                  std::optional<FileTime> modified, bool is_dir, bool is_link, bool hidden) {
    const std::uint8_t flags =
        static_cast<std::uint8_t>((is_dir ? kDir : 0) | (is_link ? kLink : 0) | (hidden ? kHidden : 0));
    add_record(name, raw == name ? std::string_view() : raw, extension, size, modified, flags);
}

void Listing::push_back(const FileEntry& e) {
    std::uint8_t flags = static_cast<std::uint8_t>((e.is_dir ? kDir : 0) | (e.is_link ? kLink : 0) |
                                                   (e.hidden ? kHidden : 0) | (e.is_parent ? kParent : 0));
    const std::string& whole = path_utf8(e.path);
    std::string_view raw = last_name_bytes(whole);
    if (e.is_parent || !joins_to(path_utf8(folder_), raw, whole)) {
        raw = whole;
        flags |= kWholePath;
    }
    // The raw bytes are left out when they are the name's (and the path is not whole).
    if (!(flags & kWholePath) && raw == e.name) raw = {};
    // A whole path equal to the name still needs telling apart from "no raw bytes".
    add_record(e.name, raw, e.extension, e.size, e.modified, flags);
}

void Listing::insert_parent(const std::filesystem::path& parent) {
    push_back(parent_row(parent));
    const Record parent_record = rows_.back();
    rows_.resize(rows_.size() - 1);
    rows_.push_front(parent_record);
}

void Listing::reorder(std::span<const std::uint32_t> order) {
    PodBuffer<Record> out;
    out.reserve(order.size());
    for (std::uint32_t i : order) out.push_back(rows_[i]);
    rows_ = std::move(out);
}

void Listing::reorder_range(std::size_t from, std::span<const std::size_t> order) {
    PodBuffer<Record> part;
    part.reserve(order.size());
    for (std::size_t i : order) part.push_back(rows_[i]);
    std::copy(part.begin(), part.end(), rows_.begin() + static_cast<std::ptrdiff_t>(from));
}

// The records are dealt into at most kPermuteBlocks blocks of consecutive places (a pass
// that reads and writes each block's part in order, as a few streams), then each block's
// records are put in their places through a buffer of one block. Moving them along the
// permutation's cycles instead costs a cache miss a row that the next step waits for.
void Listing::permute(std::span<std::uint64_t> order) {
    constexpr std::size_t kPermuteBlocks = 256;
    const std::size_t n = rows_.size();
    if (order.size() != n) throw std::invalid_argument("permute: one index a row is needed");
    if (n > UINT32_MAX) throw std::length_error("permute: too many rows");
    for (const std::uint64_t from : order)
        if (from >= n) throw std::invalid_argument("permute: not a permutation");
    if (n < 2) return;
    // Each row's new place, one more than it, in the high half of the row's word (zero
    // while no place names the row, so a row named twice is found).
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t from = order[k] & 0xFFFFFFFFu;
        if (order[from] >> 32 != 0) throw std::invalid_argument("permute: not a permutation");
        order[from] |= std::uint64_t(k + 1) << 32;
    }
    for (std::uint64_t& w : order) w = (w >> 32) - 1;

    unsigned shift = 0;
    while (((n - 1) >> shift) >= kPermuteBlocks) ++shift;
    const std::size_t blocks = ((n - 1) >> shift) + 1;
    std::size_t head[kPermuteBlocks];
    for (std::size_t b = 0; b < blocks; ++b) head[b] = b << shift;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t end = std::min(n, (b + 1) << shift);
        while (head[b] < end) {
            // The record at the block's first unsettled place goes to its block's next
            // unsettled place, whose record is carried on, until one belongs here.
            const std::size_t at = head[b]++;
            Record r = rows_[at];
            std::uint64_t place = order[at];
            for (std::size_t to = place >> shift; to != b; to = place >> shift) {
                const std::size_t t = head[to]++;
                std::swap(r, rows_[t]);
                std::swap(place, order[t]);
            }
            rows_[at] = r;
            order[at] = place;
        }
    }
    if (shift == 0) return;
    std::vector<Record> held(std::min(n, std::size_t{1} << shift));
    for (std::size_t lo = 0; lo < n; lo += held.size()) {
        const std::size_t hi = std::min(n, lo + held.size());
        for (std::size_t i = lo; i < hi; ++i) held[order[i] - lo] = rows_[i];
        std::copy(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(hi - lo),
                  rows_.begin() + static_cast<std::ptrdiff_t>(lo));
    }
}

std::vector<FileEntry> Listing::to_entries() const {
    std::vector<FileEntry> out;
    out.reserve(size());
    for (const RowView r : *this) out.push_back(r.entry());
    return out;
}

std::size_t Listing::heap_bytes() const { return rows_.storage_bytes() + arena_.storage_bytes(); }

RowView Listing::view(std::size_t i) const {
    const Record& r = rows_[i];
    const char* t = arena_.data() + r.text;
    const std::string_view name(t, r.name_len);
    const bool whole = r.flags & kWholePath;
    return RowView{
        .name = name,
        .extension = std::string_view(t + r.name_len + r.raw_len, r.ext_len),
        .size = r.size,
        .modified = (r.flags & kHasTime) ? std::optional<FileTime>(r.modified) : std::nullopt,
        .is_dir = (r.flags & kDir) != 0,
        .is_link = (r.flags & kLink) != 0,
        .hidden = (r.flags & kHidden) != 0,
        .is_parent = (r.flags & kParent) != 0,
        .raw = (r.raw_len > 0 || whole) ? std::string_view(t + r.name_len, r.raw_len) : name,
        .whole_path = whole,
        .folder = &folder_,
    };
}

bool operator==(const Listing& a, const Listing& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

}  // namespace tf
