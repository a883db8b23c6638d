// The search worker on temporary trees: the mask glob, name-only and content results, line
// splitting and result texts, files that are not UTF-8 text, FIFOs and links, progress
// counts and cancelling.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "search/search_worker.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::write_file;

struct Outcome {
    std::vector<SearchHit> hits;
    std::vector<std::uint64_t> progress;
    std::optional<search_msg::Done> done;
    bool done_last = false;
};

Outcome drain(Receiver<SearchMessage>& rx) {
    Outcome o;
    SearchMessage m;
    while (rx.try_recv(m) == RecvStatus::Value) {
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

Outcome run(const fs::path& root, const Query& q, zembops::CancelFlag cancel = zembops::make_cancel_flag()) {
    auto [tx, rx] = make_channel<SearchMessage>();
    search_thread(SearchRequest{std::move(tx), root, q.mask, q.content, q.regex, q.case_sensitive, cancel});
    Outcome o = drain(rx);
    EXPECT_TRUE(o.done.has_value());
    EXPECT_TRUE(o.done_last) << "Done is the last message";
    if (o.done) {
        EXPECT_EQ(o.done->found, o.hits.size());
    }
    return o;
}

// The names below `root` of the hits, as a set.
std::set<std::string> names(const fs::path& root, const Outcome& o) {
    std::set<std::string> out;
    for (const SearchHit& h : o.hits) out.insert(h.path.lexically_relative(root).string());
    return out;
}

// (line, text) of each hit, in order.
std::vector<std::pair<std::uint32_t, std::string>> lines(const Outcome& o) {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    for (const SearchHit& h : o.hits) {
        EXPECT_TRUE(h.line.has_value() && h.text.has_value());
        out.emplace_back(h.line.value_or(0), h.text.value_or("<none>"));
    }
    return out;
}

TEST(MaskMatch, GlobOverWholeNames) {
    struct Case {
        std::u32string mask, name;
        bool match;
    } cases[] = {
        {U"", U"", true},
        {U"", U"a", false},
        {U"*", U"", true},
        {U"*", U"anything", true},
        {U"?", U"", false},
        {U"?.txt", U"a.txt", true},
        {U"?.txt", U"ab.txt", false},
        {U"a*b*c", U"abc", true},
        {U"a*b*c", U"aXbYc", true},
        {U"a*b*c", U"abcd", false},
        {U"*.rs", U"main.rs", true},
        {U"*.rs", U"main.rsx", false},
        {U"a*", U"a", true},
        {U"**a**", U"xax", true},
        {U"[ab]", U"a", false},
        {U"[ab]", U"[ab]", true},
        {U"*.rs;*.c", U"x.c", false},
        {U"*.rs;*.c", U"x.rs;y.c", true},
        {U"é?", U"éa", true},
        {U"*b", U"abab", true},
        {U"*ab", U"aab", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mask_match(c.mask, c.name), c.match) << std::string(c.mask.begin(), c.mask.end());
    // Many stars over a long name that almost matches stays quick (no exponential retries).
    const std::u32string name(5000, U'a');
    EXPECT_FALSE(mask_match(U"*a*a*a*a*a*a*a*a*a*a*b", name));
}

TEST(MaskMatch, LettersCompareWithoutCase) {
    EXPECT_TRUE(name_matches_mask("*.RS", "LIB.Rs"));
    EXPECT_TRUE(name_matches_mask("ÉTÉ*", "été.txt"));
    EXPECT_FALSE(name_matches_mask("*.rs ", "main.rs"));
    EXPECT_TRUE(name_matches_mask("*.rs ", "main.rs "));
    EXPECT_TRUE(name_matches_mask("?.bin", "\xFF.bin"));  // a bad byte is one character
}

class SearchTree : public ::testing::Test {
protected:
    void file(const std::string& rel, std::string_view content = "") { write_file(dir_ / rel, content); }
    const fs::path& root() const { return dir_.path(); }
    test::TempDir dir_;
};

TEST_F(SearchTree, NoMaskNoContentListsEveryFileButFoldersLinksAndRoot) {
    file("a.txt", "x");
    file("sub/b.bin", "\x01\x02");
    file("sub/deeper/c");
    fs::create_directories(root() / "empty");
    fs::create_symlink(root() / "a.txt", root() / "link_to_file");
    fs::create_directory_symlink(root() / "sub", root() / "link_to_dir");
    ASSERT_EQ(mkfifo((root() / "pipe").c_str(), 0600), 0);
    const Outcome o = run(root(), {});
    EXPECT_EQ(names(root(), o), (std::set<std::string>{"a.txt", "sub/b.bin", "sub/deeper/c"}));
    for (const SearchHit& h : o.hits) EXPECT_FALSE(h.line || h.text);
    EXPECT_EQ(o.done->scanned, 3u);
    for (const SearchHit& h : o.hits) EXPECT_EQ(h.path.string().rfind(root().string() + "/", 0), 0u);
}

TEST_F(SearchTree, NameMasks) {
    for (const char* n : {"main.rs", "LIB.Rs", "a.txt", "ab.txt", "abc", "aXbYc", "abcd", "x.rs "}) file(n);
    file("deep/er/z.rs");
    struct Case {
        std::optional<std::string> mask;
        std::set<std::string> found;
    } cases[] = {
        {"*.RS", {"main.rs", "LIB.Rs", "deep/er/z.rs"}},
        {"?.txt", {"a.txt"}},
        {"a*b*c", {"abc", "aXbYc"}},
        {"*.rs ", {"x.rs "}},
        {"nothing*", {}},
        {"", {"main.rs", "LIB.Rs", "a.txt", "ab.txt", "abc", "aXbYc", "abcd", "x.rs ", "deep/er/z.rs"}},
    };
    for (const Case& c : cases) {
        const Outcome o = run(root(), {.mask = c.mask});
        EXPECT_EQ(names(root(), o), c.found) << *c.mask;
        EXPECT_EQ(o.done->scanned, c.found.size()) << *c.mask;
    }
}

TEST_F(SearchTree, ContentResults) {
    file("doc.txt", "first\nsecond\nthe ALPHA line\n4\n5\n6\n   ALPHA again \t\n8\n");
    file("code.rs", "use x;\n  fn  main() {\n}\n");
    file("other.txt", "nothing here\n");
    // Letters beyond ASCII: the lines are lower-cased with the full mapping (KELVIN SIGN is 'k').
    file("accents.txt", "\xC3\x89T\xC3\x89\nun ALPHA ici\n\xE2\x84\xAA\n");
    struct Case {
        const char* what;
        Query q;
        std::vector<std::pair<std::uint32_t, std::string>> found;
    } cases[] = {
        {"literal, case off", {.mask = "doc.txt", .content = "alpha"}, {{3, "the ALPHA line"}, {7, "ALPHA again"}}},
        {"literal, case on", {.mask = "doc.txt", .content = "alpha", .case_sensitive = true}, {}},
        {"literal, case on, exact",
         {.mask = "doc.txt", .content = "ALPHA a", .case_sensitive = true},
         {{7, "ALPHA again"}}},
        {"regex trimmed", {.mask = "*.rs", .content = "fn\\s+main", .regex = true}, {{2, "fn  main() {"}}},
        {"regex anchors per line",
         {.mask = "doc.txt", .content = "^\\d$", .regex = true},
         {{4, "4"}, {5, "5"}, {6, "6"}, {8, "8"}}},
        {"regex caseless", {.mask = "doc.txt", .content = "alpha\\s+AGAIN", .regex = true}, {{7, "ALPHA again"}}},
        {"regex case on", {.mask = "doc.txt", .content = "alpha", .regex = true, .case_sensitive = true}, {}},
        {"beyond ASCII", {.mask = "accents.txt", .content = "alpha"}, {{2, "un ALPHA ici"}}},
        {"beyond ASCII, full lower case", {.mask = "accents.txt", .content = "k"}, {{3, "\xE2\x84\xAA"}}},
        {"beyond ASCII, needle", {.mask = "accents.txt", .content = "\xC3\xA9t\xC3\xA9"}, {{1, "\xC3\x89T\xC3\x89"}}},
        {"spaces are content", {.mask = "code.rs", .content = "  fn"}, {{2, "fn  main() {"}}},
    };
    for (const Case& c : cases) {
        const Outcome o = run(root(), c.q);
        EXPECT_EQ(lines(o), c.found) << c.what;
    }
}

TEST_F(SearchTree, InvalidPatternBecomesNameOnly) {
    file("a.txt", "(\n");
    file("b.txt", "x\n");
    const Outcome o = run(root(), {.content = "(", .regex = true});
    EXPECT_EQ(names(root(), o), (std::set<std::string>{"a.txt", "b.txt"}));
    for (const SearchHit& h : o.hits) EXPECT_FALSE(h.line);
}

TEST_F(SearchTree, LineSplittingAndResultText) {
    std::string accents;
    for (int i = 0; i < 500; ++i) accents += "\xC3\xA9";  // 500 characters, 1000 bytes
    file("long.txt", "  " + accents + "\n");
    file("cr.txt", "a\rneedle\nb\r\nneedle2\r\n\r\nlast needle");
    file("bom.txt", "\xEF\xBB\xBFneedle\n");
    // A line that spans the reader's chunks, a match across the boundary.
    file("wide.txt", "x\n" + std::string(262140, 'y') + "needle" + std::string(100000, 'z') + "\nneedle\n");

    const Outcome lo = run(root(), {.mask = "long.txt", .content = "\xC3\xA9"});
    ASSERT_EQ(lo.hits.size(), 1u);
    std::string first200;
    for (int i = 0; i < 200; ++i) first200 += "\xC3\xA9";
    EXPECT_EQ(*lo.hits[0].text, first200);

    const Outcome cr = run(root(), {.mask = "cr.txt", .content = "needle"});
    EXPECT_EQ(lines(cr), (std::vector<std::pair<std::uint32_t, std::string>>{
                             {1, "a\rneedle"}, {3, "needle2"}, {5, "last needle"}}));

    const Outcome bom = run(root(), {.mask = "bom.txt", .content = "needle"});
    EXPECT_EQ(lines(bom), (std::vector<std::pair<std::uint32_t, std::string>>{{1, "\xEF\xBB\xBFneedle"}}));

    const Outcome wide = run(root(), {.mask = "wide.txt", .content = "NEEDLE"});
    ASSERT_EQ(wide.hits.size(), 2u);
    EXPECT_EQ(*wide.hits[0].line, 2u);
    EXPECT_EQ(wide.hits[0].text->size(), 200u);
    EXPECT_EQ(*wide.hits[1].line, 3u);
}

TEST_F(SearchTree, FilesThatAreNotUtf8TextGiveNoContentResult) {
    file("utf16.txt", std::string("\xFF\xFE"
                                  "a\0l\0p\0h\0a\0\n\0",
                                  14));
    file("cp1252.txt", "alpha\ncaf\xE9\n");  // the hit on line 1 is dropped with the file
    file("binary.bin", std::string("alpha\0\x80\x81", 8));
    file("good.txt", "alpha\n");
    ASSERT_EQ(mkfifo((root() / "alpha.fifo").c_str(), 0600), 0);  // never opened: no writer would hang it
    fs::create_symlink(root() / "good.txt", root() / "alpha.link");
    const Outcome o = run(root(), {.content = "alpha"});
    EXPECT_EQ(names(root(), o), (std::set<std::string>{"good.txt"}));
    EXPECT_EQ(o.done->scanned, 4u);
}

TEST_F(SearchTree, LineLongerThanTheBufferEndsTheFilesTest) {
    file("huge.txt", "needle\n" + std::string(kSearchMaxLineBytes + 10, 'q'));
    file("huge_inside.txt", "needle\n" + std::string(kSearchMaxLineBytes + 10, 'q') + "\nneedle\n");
    file("fine.txt", "needle\n");
    const Outcome o = run(root(), {.content = "needle"});
    EXPECT_EQ(names(root(), o), (std::set<std::string>{"fine.txt"}));
}

TEST_F(SearchTree, ProgressEveryThirtyFilesThatPassTheMask) {
    for (int i = 0; i < 29; ++i) file("f" + std::to_string(i) + ".txt");
    for (int i = 0; i < 10; ++i) file("skip" + std::to_string(i) + ".dat");
    const Outcome a = run(root(), {.mask = "*.txt"});
    EXPECT_TRUE(a.progress.empty());
    EXPECT_EQ(a.done->scanned, 29u);
    for (int i = 29; i < 61; ++i) file("f" + std::to_string(i) + ".txt");
    const Outcome b = run(root(), {.mask = "*.txt", .content = "never"});
    EXPECT_EQ(b.progress, (std::vector<std::uint64_t>{30, 60}));
    EXPECT_EQ(b.done->scanned, 61u);
    EXPECT_EQ(b.done->found, 0u);
}

TEST_F(SearchTree, CancelEndsWithDoneAndTheCountsSoFar) {
    for (int i = 0; i < 40; ++i) file("f" + std::to_string(i) + ".txt", "hit\n");
    // Set before the start: nothing is examined.
    auto set = zembops::make_cancel_flag();
    set->store(true);
    const Outcome none = run(root(), {.content = "hit"}, set);
    EXPECT_EQ(none.done->scanned, 0u);
    EXPECT_TRUE(none.hits.empty());

    // Set while it runs, on its own thread: Done comes last with the counts of what was sent.
    for (int i = 40; i < 1500; ++i) file("f" + std::to_string(i) + ".txt", "hit\n");
    auto [tx, rx] = make_channel<SearchMessage>();
    auto cancel = zembops::make_cancel_flag();
    auto worker = platform::ScopedThread::start([tx = std::move(tx), r = root(), cancel]() mutable {
        search_thread(SearchRequest{std::move(tx), r, std::nullopt, std::string("hit"), false, false, cancel});
    });
    ASSERT_TRUE(worker.has_value());
    std::vector<SearchMessage> got;
    SearchMessage m;
    while (rx.recv_for(m, std::chrono::seconds(60)) == RecvStatus::Value) {
        if (std::holds_alternative<search_msg::Progress>(m)) cancel->store(true);
        got.push_back(m);
        if (std::holds_alternative<search_msg::Done>(m)) break;
    }
    worker->join();
    ASSERT_FALSE(got.empty());
    const auto* done = std::get_if<search_msg::Done>(&got.back());
    ASSERT_NE(done, nullptr);
    const auto hits = std::count_if(got.begin(), got.end(),
                                    [](const SearchMessage& x) { return std::holds_alternative<search_msg::Hit>(x); });
    EXPECT_EQ(done->found, static_cast<std::uint64_t>(hits));
    EXPECT_GE(done->scanned, 30u);
    EXPECT_LE(done->found, done->scanned);
}

}  // namespace
}  // namespace tf
