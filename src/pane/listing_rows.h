#pragma once
// The rows of one listing, kept compact: every row is a fixed 40-byte record, and the
// texts of all rows (shown name, the raw name bytes where they differ, extension) lie in
// one arena per listing; both hold their large contents in pages of their own
// (pane/pod_buffer.h). A row's full path is not stored: it is the listing's folder
// joined with the raw name (a row whose path is not of that form, such as the parent row,
// keeps its whole path in the arena instead).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pane/file_entry.h"
#include "pane/pod_buffer.h"
#include "util/file_time.h"

namespace tf {

// One row as a listing hands it out: views into the listing, valid until it changes.
// Its fields are read-only (a row is changed through its listing).
struct RowView {
    const std::string_view name;       // lossy text of the file-system name
    const std::string_view extension;  // lower-cased, without the dot; empty for folders
    const std::uint64_t size = 0;
    const std::optional<FileTime> modified;
    const bool is_dir = false;
    const bool is_link = false;
    const bool hidden = false;
    const bool is_parent = false;
    // The raw bytes the path is made of: the last name, or the whole path when
    // `whole_path`.
    const std::string_view raw;
    const bool whole_path = false;
    const std::filesystem::path* const folder = nullptr;

    // The full path: raw bytes for local rows.
    std::filesystem::path path() const;
    // The raw bytes of the last name of the path (the name itself for most rows).
    std::string_view raw_name() const;
    // The bytes of path(), made in `buf` (left alone for a whole path).
    std::string_view path_bytes(std::string& buf) const;
    // True when path() equals p by components, without building path().
    bool path_is(const std::filesystem::path& p) const;
    // A self-contained copy.
    FileEntry entry() const;
};

bool operator==(const RowView& a, const RowView& b);
bool operator==(const RowView& a, const FileEntry& b);

class Listing {
public:
    Listing() = default;
    explicit Listing(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // The rows of `entries` in their order, under `folder`.
    static Listing from_entries(std::filesystem::path folder, const std::vector<FileEntry>& entries);

    const std::filesystem::path& folder() const { return folder_; }

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    RowView operator[](std::size_t i) const { return view(i); }
    RowView front() const { return view(0); }
    RowView back() const { return view(rows_.size() - 1); }
    // Single fields of row i, for loops over every row.
    std::string_view name_at(std::size_t i) const {
        return std::string_view(arena_.data() + rows_[i].text, rows_[i].name_len);
    }
    // Ask the processor for row i's record, or for its name's text (which reads the
    // record), ahead of name_at(i) in a loop that visits rows out of order.
    [[gnu::always_inline]] void prefetch_record(std::size_t i) const { __builtin_prefetch(rows_.data() + i); }
    [[gnu::always_inline]] void prefetch_name(std::size_t i) const {
        __builtin_prefetch(arena_.data() + rows_[i].text);
    }
    bool is_dir_at(std::size_t i) const { return rows_[i].flags & kDir; }
    bool is_parent_at(std::size_t i) const { return rows_[i].flags & kParent; }
    std::uint64_t size_at(std::size_t i) const { return rows_[i].size; }

    void clear();
    // Gives back the room reserved beyond the rows and texts held.
    void shrink_to_fit();
    // Room for `rows` rows holding `text_bytes` bytes of text in all.
    void reserve(std::size_t rows, std::size_t text_bytes);

    // Appends a row named `name` (shown text) whose path is the folder joined with `raw`
    // (the same bytes as `name` when raw is empty).
    void add(std::string_view raw, std::string_view name, std::string_view extension, std::uint64_t size,
             std::optional<FileTime> modified, bool is_dir, bool is_link, bool hidden);
    // Appends a copy of `e` (its path kept exactly).
    void push_back(const FileEntry& e);
    // Puts the parent row "..", leading to `parent`, in front of the rows.
    void insert_parent(const std::filesystem::path& parent);
    // Keeps the rows of `order` (indices of rows, each at most once) in that order.
    void reorder(std::span<const std::uint32_t> order);
    // Row k becomes the row at order[k] before the call, for every row: `order` holds each
    // row's index once, a 64-bit word a row, and is the room the move works in (its values
    // are lost). Throws std::invalid_argument, the rows left as they were, when `order` is
    // not such a list.
    void permute(std::span<std::uint64_t> order);
    // Rows [from, from + order.size()) take the order of `order` (indices in that range).
    void reorder_range(std::size_t from, std::span<const std::size_t> order);
    // Removes the rows for which `drop(view)` is true.
    template <class Pred>
    void erase_if(Pred drop) {
        std::vector<std::uint32_t> keep;
        keep.reserve(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (!drop(view(i))) keep.push_back(static_cast<std::uint32_t>(i));
        reorder(keep);
    }

    // Self-contained copies of the rows.
    std::vector<FileEntry> to_entries() const;

    // Bytes of storage held by the records and the arena (pane/pod_buffer.h).
    std::size_t heap_bytes() const;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = RowView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = RowView;
        const_iterator() = default;
        const_iterator(const Listing* l, std::size_t i) : l_(l), i_(i) {}
        RowView operator*() const { return (*l_)[i_]; }
        RowView operator[](difference_type d) const { return (*l_)[i_ + static_cast<std::size_t>(d)]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            auto t = *this;
            ++i_;
            return t;
        }
        const_iterator& operator--() {
            --i_;
            return *this;
        }
        const_iterator operator--(int) {
            auto t = *this;
            --i_;
            return t;
        }
        const_iterator& operator+=(difference_type d) {
            i_ = static_cast<std::size_t>(static_cast<difference_type>(i_) + d);
            return *this;
        }
        const_iterator& operator-=(difference_type d) { return *this += -d; }
        friend const_iterator operator+(const_iterator a, difference_type d) { return a += d; }
        friend const_iterator operator+(difference_type d, const_iterator a) { return a += d; }
        friend const_iterator operator-(const_iterator a, difference_type d) { return a -= d; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.i_ <=> b.i_; }
        std::size_t index() const { return i_; }

    private:
        const Listing* l_ = nullptr;
        std::size_t i_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, rows_.size()}; }

    // Same rows, field by field (paths by their bytes).
    friend bool operator==(const Listing& a, const Listing& b);

private:
    enum : std::uint8_t {
        kDir = 1,
        kLink = 2,
        kHidden = 4,
        kParent = 8,
        kHasTime = 16,
        kWholePath = 32,
    };
    // Arena layout of a row at `text`: name, then raw (raw_len bytes, 0 when the raw bytes
    // are the name's), then extension.
    struct Record {
        std::uint64_t size;
        FileTime modified;
        std::uint64_t text;
        std::uint32_t name_len;
        std::uint32_t raw_len;
        std::uint32_t ext_len;
        std::uint8_t flags;
    };
    static_assert(sizeof(Record) == 40);

    RowView view(std::size_t i) const;
    void add_record(std::string_view name, std::string_view raw, std::string_view extension, std::uint64_t size,
                    std::optional<FileTime> modified, std::uint8_t flags);

    std::filesystem::path folder_;
    PodBuffer<char> arena_;
    PodBuffer<Record> rows_;
};

}  // namespace tf
