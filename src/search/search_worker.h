#pragma once
// The search worker: walks one local folder tree, tests each file's name against a mask
// and, when asked, its lines against a text or a regular expression, and streams every
// result over a channel, with a progress count every 30 files and a final count.
//
// Files are read as a stream, line by line, through a bounded line buffer: a disk image or
// a huge log costs no more memory than its longest line. Only regular files are opened.
// A file's hits are held until its end and dropped when the file proves not to be UTF-8
// text (binary data, UTF-16, Windows-1252), or holds a line longer than the buffer.
//
// A content search reads and tests its files on a few worker threads while its own
// thread walks the tree; the results still go out in walk order, file after file, with
// the same progress counts, as if one thread had read them all.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "util/channel.h"
#include "zembops/cancel_flag.h"

namespace tf {

struct SearchHit {
    std::filesystem::path path;         // the root followed by the path below it
    std::optional<std::uint32_t> line;  // 1-based; absent for a name-only result
    std::optional<std::string> text;    // the line trimmed, at most 200 characters
};

namespace search_msg {
struct Hit {
    SearchHit hit;
};
struct Progress {
    std::uint64_t scanned = 0;
};
struct Done {
    std::uint64_t scanned = 0;
    std::uint64_t found = 0;
};
}  // namespace search_msg
using SearchMessage = std::variant<search_msg::Hit, search_msg::Progress, search_msg::Done>;

inline constexpr std::uint64_t kSearchProgressEvery = 30;
inline constexpr std::size_t kSearchHitTextChars = 200;
// The longest line a content test reads; a file with a longer one gives no content result.
inline constexpr std::size_t kSearchMaxLineBytes = 16u << 20;
// The most threads that read the files of one content search.
inline constexpr std::size_t kSearchMaxWorkers = 8;

struct SearchRequest {
    Sender<SearchMessage> sender;
    std::filesystem::path root;
    std::optional<std::string> mask;     // absent: every file
    std::optional<std::string> content;  // absent: a name-only search
    bool regular_expression = false;
    bool case_sensitive = false;
    zembops::CancelFlag cancel;
    // The threads that read and test the files of a content search: 0 one per processor
    // (at most kSearchMaxWorkers), 1 the search's own thread, which also walks the tree.
    std::size_t workers = 0;
};

// The glob of the name mask over whole names: '?' one character, '*' any run (the empty
// one too); every other character stands for itself. Both are sequences of characters,
// already lower-cased by the caller. Linear time (star backtracking).
bool mask_match(std::u32string_view mask, std::u32string_view name);

// The mask test of the walk: both texts lower-cased (full Unicode mapping), then the glob.
// `name` may hold any bytes (they are read as UTF-8, bad sequences as U+FFFD).
bool name_matches_mask(std::string_view mask, std::string_view name);

// The worker's body, on the calling thread: ends with exactly one Done, also when the
// cancel flag was set or something failed on the way. Sends to a dropped receiver are
// ignored.
void search_thread(SearchRequest request);

}  // namespace tf
