#include "search/search_worker.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "platform/dir_walk.h"
#include "platform/file_read.h"
#include "util/lossy_utf8.h"
#include "util/regex.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace tf {
namespace {

// The characters of a lower-cased UTF-8 text (bad byte sequences read as U+FFFD first).
std::u32string lower_chars(std::string_view bytes) {
    const std::string lowered = to_lower_full(is_valid_utf8(bytes) ? std::string(bytes) : lossy_utf8(bytes));
    std::u32string out;
    out.reserve(lowered.size());
    for (std::size_t i = 0; i < lowered.size();) out.push_back(decode_utf8_at(lowered, i));
    return out;
}

bool is_ascii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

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

// The content test of one line, prepared once per search.
class LineTest {
public:
    // Inactive when there is no content, or when the pattern does not compile.
    explicit LineTest(const SearchRequest& r) {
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
        // A literal without line breaks can be looked for across a block of lines at once.
        block_search_ = !regex_ && !needle_.empty() && needle_.find_first_of("\r\n") == std::string::npos;
        active_ = true;
    }
    bool active() const { return active_; }

    // `line` is valid UTF-8 without its line break.
    bool matches(std::string_view line) {
        if (regex_) {
            RegexMatch m;
            return regex_->find_at(line, 0, *data_, m) == RegexSearch::Found;
        }
        if (exact_) return contains(line, needle_);
        if (is_ascii(line)) {
            lowered_.assign(line);
            for (char& c : lowered_)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        } else {
            lowered_ = to_lower_full(line);
        }
        return contains(lowered_, needle_);
    }

    // The text a literal is looked for in across `block` (whole lines, valid UTF-8), byte
    // for byte at the same offsets; nullopt when the block goes line by line (a pattern,
    // or letters beyond ASCII under a caseless test, whose lower case may change lengths).
    std::optional<std::string_view> block_haystack(std::string_view block) {
        if (!block_search_) return std::nullopt;
        if (exact_) return block;
        lowered_.resize(block.size());
        unsigned char high = 0;
        for (std::size_t i = 0; i < block.size(); ++i) {
            const auto c = static_cast<unsigned char>(block[i]);
            high |= c;
            lowered_[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
        if (high >= 0x80) return std::nullopt;
        return std::string_view(lowered_);
    }
    const char* find(std::string_view hay, std::size_t from) const {
        return static_cast<const char*>(memmem(hay.data() + from, hay.size() - from, needle_.data(), needle_.size()));
    }

private:
    static bool contains(std::string_view hay, std::string_view needle) {
        if (needle.empty()) return true;
        return memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
    }

    std::optional<Regex> regex_;
    std::optional<RegexMatchData> data_;
    std::string needle_;
    std::string lowered_;
    bool exact_ = false;
    bool block_search_ = false;
    bool active_ = false;
};

enum class FileScan { Text, NotText, Cancelled };

constexpr std::size_t kReadChunk = std::size_t{1} << 18;

// Reads one regular file as a stream of lines and collects the matching ones into `hits`.
// Not text: unreadable, not UTF-8, or a line longer than the buffer. The bytes read are
// tested a block of whole lines at a time; the start of a line that goes on in the next
// read stays in the buffer.
// `buffer` is kept from file to file (never shrunk, never cleared before a read).
FileScan scan_file(const std::filesystem::path& path, LineTest& test, const std::atomic<bool>& cancel,
                   std::vector<char>& buffer, std::vector<SearchHit>& hits) {
    auto file = platform::open_regular_file(path, false);
    if (!file) return FileScan::NotText;
    file->advise_sequential();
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
    // A block of whole lines, each ending with its line feed.
    auto block_of_lines = [&](std::string_view block) -> FileScan {
        if (cancel.load(std::memory_order_relaxed)) return FileScan::Cancelled;
        if (!is_valid_utf8(block)) return FileScan::NotText;
        if (const auto hay = test.block_haystack(block)) {
            std::size_t counted = 0;  // the line feeds before this offset are in `number`
            for (const char* at = test.find(*hay, 0); at != nullptr; at = test.find(*hay, counted)) {
                const auto off = static_cast<std::size_t>(at - hay->data());
                const void* before = off == 0 ? nullptr : memrchr(block.data(), '\n', off);
                const std::size_t start = before ? static_cast<const char*>(before) - block.data() + 1 : 0;
                const std::size_t end = block.find('\n', off);
                number += static_cast<std::uint64_t>(std::count(block.begin() + counted, block.begin() + start, '\n'));
                ++number;
                std::string_view line = block.substr(start, end - start);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                add_hit(line);
                counted = end + 1;
                if (counted >= block.size()) break;
            }
            number += static_cast<std::uint64_t>(std::count(block.begin() + counted, block.end(), '\n'));
            return FileScan::Text;
        }
        while (!block.empty()) {
            const std::size_t lf = block.find('\n');
            if (const FileScan r = one_line(block.substr(0, lf), true); r != FileScan::Text) return r;
            block.remove_prefix(lf + 1);
        }
        return FileScan::Text;
    };

    for (;;) {
        if (buffer.size() < held + kReadChunk) buffer.resize(held + kReadChunk);
        auto got = file->read(buffer.data() + held, kReadChunk);
        if (!got) return FileScan::NotText;
        if (*got == 0) break;
        const void* last_lf = memrchr(buffer.data() + held, '\n', *got);
        const std::size_t size = held + *got;
        if (last_lf == nullptr) {
            if (size > kSearchMaxLineBytes) return FileScan::NotText;
            held = size;
            continue;
        }
        const std::size_t whole = static_cast<std::size_t>(static_cast<const char*>(last_lf) - buffer.data()) + 1;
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

}  // namespace

bool mask_match(std::u32string_view p, std::u32string_view s) {
    std::size_t i = 0, j = 0;
    std::size_t star = std::u32string_view::npos, star_i = 0;
    while (i < s.size()) {
        if (j < p.size() && p[j] == U'*') {
            star = j++;
            star_i = i;
        } else if (j < p.size() && (p[j] == U'?' || p[j] == s[i])) {
            ++i;
            ++j;
        } else if (star != std::u32string_view::npos) {
            // The last '*' takes one more character and the rest of the mask tries again.
            j = star + 1;
            i = ++star_i;
        } else {
            return false;
        }
    }
    while (j < p.size() && p[j] == U'*') ++j;
    return j == p.size();
}

bool name_matches_mask(std::string_view mask, std::string_view name) {
    return mask_match(lower_chars(mask), lower_chars(name));
}

void search_thread(SearchRequest request) {
    std::uint64_t scanned = 0, found = 0;
    const std::atomic<bool>& cancel = *request.cancel;
    const Sender<SearchMessage>& out = request.sender;
    try {
        LineTest test(request);
        const bool with_mask = request.mask && !request.mask->empty();
        const std::u32string mask = with_mask ? lower_chars(*request.mask) : std::u32string();
        std::vector<SearchHit> hits;
        std::vector<char> buffer;
        bool stop = false;

        platform::WalkVisitor visitor;
        visitor.entry = [&](const platform::WalkEntry& e) {
            if (stop || cancel.load(std::memory_order_relaxed)) {
                stop = true;
                return;
            }
            if (e.depth == 0 || e.kind != platform::WalkKind::File) return;
            if (with_mask && !mask_match(mask, lower_chars(e.name))) return;
            ++scanned;
            if (scanned % kSearchProgressEvery == 0) out.send(search_msg::Progress{scanned});
            std::filesystem::path path(std::string(e.path));
            if (!test.active()) {
                out.send(search_msg::Hit{SearchHit{std::move(path), std::nullopt, std::nullopt}});
                ++found;
                return;
            }
            hits.clear();
            const FileScan r = scan_file(path, test, cancel, buffer, hits);
            if (r == FileScan::Cancelled) {
                stop = true;
                return;
            }
            if (r != FileScan::Text) return;
            for (SearchHit& h : hits) {
                out.send(search_msg::Hit{std::move(h)});
                ++found;
                if (cancel.load(std::memory_order_relaxed)) {
                    stop = true;
                    return;
                }
            }
        };
        platform::walk_dir(request.root, {.with_status = false, .one_device = true, .cancel = &cancel}, visitor);
    } catch (const std::exception&) {
        // The counts so far end the search below, as a finished one would.
    }
    out.send(search_msg::Done{scanned, found});
}

}  // namespace tf
