#pragma once
// The content test of the search, one file at a time: the file is read as a stream of
// lines through a bounded buffer and the matching lines become results. A literal is
// looked for across a whole block of lines in one pass that also finds the bytes beyond
// ASCII, whose lines alone are checked against the UTF-8 rule and, when case is ignored,
// lower-cased in full; lines are counted only up to a result. A pattern tests line by line.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_read.h"
#include "search/search_worker.h"
#include "util/regex.h"

namespace tf {

// The content test of one search, prepared once per thread that reads files.
class ContentTest {
public:
    // Inactive when there is no content, or when the pattern does not compile.
    explicit ContentTest(const SearchRequest& request);
    bool active() const { return active_; }

    // The test of one line: valid UTF-8, without its line break.
    bool matches(std::string_view line);

    // A literal without line breaks, looked for across blocks of lines.
    bool block_search() const { return block_search_; }
    // The literal looked for: the lower-cased content, or the content itself when letter
    // case matters.
    const std::string& needle() const { return needle_; }
    bool exact() const { return exact_; }

private:
    std::optional<Regex> regex_;
    std::optional<RegexMatchData> data_;
    std::string needle_;
    std::string lowered_;
    bool exact_ = false;
    bool block_search_ = false;
    bool active_ = false;
};

enum class FileScan { Text, NotText, Cancelled };

// Reads one regular file, open as its folder's listing gave it, and collects its matching
// lines into `hits`, which name the file by `path` (the walk's path of it) in the system's
// form. Not text: unreadable, not UTF-8, or a line longer than kSearchMaxLineBytes; the
// hits collected are then meaningless. `buffer` is kept from file to file.
FileScan scan_file(platform::ListedFile file, std::string_view path, ContentTest& test, const std::atomic<bool>& cancel,
                   std::vector<char>& buffer, std::vector<SearchHit>& hits);
// The same for the file a walk listed at `path`, opened here (unopened: not text).
FileScan scan_file(std::string_view path, ContentTest& test, const std::atomic<bool>& cancel, std::vector<char>& buffer,
                   std::vector<SearchHit>& hits);

}  // namespace tf
