/*
 * Runs a search synchronously and turns its message stream into values a test can compare. A test
 * fills the fixture's folder and passes its root with a Query to run, which calls search_thread on
 * the test's own thread and then drains the channel into an Outcome. names and lines reduce that
 * Outcome to file names or to line and text pairs.
 */
#pragma once
// Helpers of the search worker tests: one search run to its end, its messages, and a
// temporary tree to search.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "search/search_worker.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "util/path_utf8.h"

namespace tf::test {

namespace fs = std::filesystem;

struct Outcome {
    std::vector<SearchHit> hits;
    std::vector<std::uint64_t> progress;
    std::optional<search_msg::Done> done;
    bool done_last = false;
};

// Does not wait for messages, so it belongs after the search has returned.
inline Outcome drain(Receiver<SearchMessage>& rx) {
    Outcome o;
    SearchMessage m;
    while (rx.try_recv(m) == RecvStatus::Value) {
        // Cleared for each message, so a Hit that follows Done leaves it false.
        o.done_last = false;
        if (auto* h = std::get_if<search_msg::Hit>(&m)) o.hits.push_back(h->hit);
        if (auto* p = std::get_if<search_msg::Progress>(&m)) o.progress.push_back(p->scanned);
        if (auto* d = std::get_if<search_msg::Done>(&m)) {
            EXPECT_FALSE(o.done) << "a second Done";
            o.done = *d;
            o.done_last = true;
        }
    }
    return o;
}

struct Query {
    std::optional<std::string> mask;
    std::optional<std::string> content;
    bool regex = false;
    bool case_sensitive = false;
};

inline Outcome run(const fs::path& root, const Query& q, zembops::CancelFlag cancel = zembops::make_cancel_flag(),
                   std::size_t workers = 0) {
    auto [tx, rx] = make_channel<SearchMessage>();
    SearchRequest request{std::move(tx), root, q.mask, q.content, q.regex, q.case_sensitive, cancel};
    request.workers = workers;
    search_thread(std::move(request));
    Outcome o = drain(rx);
    EXPECT_TRUE(o.done.has_value());
    EXPECT_TRUE(o.done_last) << "Done is the last message";
    // A failed EXPECT does not end the function, so a missing Done must not be dereferenced.
    if (o.done) {
        EXPECT_EQ(o.done->found, o.hits.size());
    }
    return o;
}

// The names below `root` of the hits, as a set.
inline std::set<std::string> names(const fs::path& root, const Outcome& o) {
    std::set<std::string> out;
    for (const SearchHit& h : o.hits) {
        // Compares the paths as text without touching the disk, so root must be spelled as in the
        // search: /t and /t/sub/b.bin give sub/b.bin.
        const fs::path rel = h.path.lexically_relative(root);
        // Separators become / while the characters stay in the path's native type; only path_utf8
        // converts them.
        out.insert(path_utf8(fs::path(rel.generic_string<fs::path::value_type>())));
    }
    return out;
}

// (line, text) of each hit, in order.
inline std::vector<std::pair<std::uint32_t, std::string>> lines(const Outcome& o) {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    for (const SearchHit& h : o.hits) {
        EXPECT_TRUE(h.line.has_value() && h.text.has_value());
        out.emplace_back(h.line.value_or(0), h.text.value_or("<none>"));
    }
    return out;
}

class SearchTree : public ::testing::Test {
protected:
    void file(const std::string& rel, std::string_view content = "") { write_file(dir_ / rel, content); }
    const fs::path& root() const { return dir_.path(); }
    test::TempDir dir_;
};

}  // namespace tf::test
