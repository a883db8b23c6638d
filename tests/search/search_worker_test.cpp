// The search worker on temporary trees: the mask glob, name-only and content results, line
// splitting and result texts, files that are not UTF-8 text, progress counts and
// cancelling.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dir_walk.h"
#include "platform/thread.h"
#include "search/search_worker.h"
#include "search_test_support.h"
#include "support/files.h"
#include "util/regex.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace test;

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

TEST_F(SearchTree, NameMasks) {
    for (const char* n : {"main.rs", "LIB.Rs", "a.txt", "ab.txt", "abc", "aXbYc", "abcd"}) file(n);
    file("deep/er/z.rs");
    struct Case {
        std::optional<std::string> mask;
        std::set<std::string> found;
    } cases[] = {
        {"*.RS", {"main.rs", "LIB.Rs", "deep/er/z.rs"}},
        {"?.txt", {"a.txt"}},
        {"a*b*c", {"abc", "aXbYc"}},
        {"*.rs ", {}},  // the space is part of the mask
        {"nothing*", {}},
        {"", {"main.rs", "LIB.Rs", "a.txt", "ab.txt", "abc", "aXbYc", "abcd", "deep/er/z.rs"}},
    };
    for (const Case& c : cases) {
        const Outcome o = run(root(), {.mask = c.mask});
        EXPECT_EQ(names(root(), o), c.found) << *c.mask;
        EXPECT_EQ(o.done->scanned, c.found.size()) << *c.mask;
    }
}

// A hit names its file as the system writes paths: the root as given, then the system's
// separator between the names below it, whether the hit is a name alone or a line read on
// the walk's thread or by the readers.
TEST_F(SearchTree, HitsNameTheirFileWithTheSystemsSeparator) {
    file("deep/er/z.rs", "fn main() {}\n");
    const std::string expected = path_utf8(root() / "deep" / "er" / "z.rs");
    struct Case {
        const char* what;
        Query q;
        std::size_t workers;
    } cases[] = {
        {"name", {.mask = "z.rs"}, 0},
        {"line, one reader", {.content = "main"}, 1},
        {"line, several readers", {.content = "main"}, 3},
    };
    for (const Case& c : cases) {
        const Outcome o = run(root(), c.q, zembops::make_cancel_flag(), c.workers);
        ASSERT_EQ(o.hits.size(), 1u) << c.what;
        EXPECT_EQ(path_utf8(o.hits[0].path), expected) << c.what;
    }
}

TEST_F(SearchTree, NameMaskEndingInASpace) {
    file("x.rs ");
    file("x.rs");
    const Outcome o = run(root(), {.mask = "*.rs "});
    EXPECT_EQ(names(root(), o), std::set<std::string>{"x.rs "});
    EXPECT_EQ(o.done->scanned, 1u);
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

    // Lines counted over several reads: up to each result, and up to a last line without
    // its line feed.
    std::string many;
    for (int i = 0; i < 300000; ++i) many += i == 150000 ? "a needle\n" : "x\n";
    file("many.txt", "needle\n" + many + "needle");
    file("many_lf.txt", many + "needle\n");
    const Outcome m = run(root(), {.mask = "many.txt", .content = "needle"});
    EXPECT_EQ(lines(m), (std::vector<std::pair<std::uint32_t, std::string>>{
                            {1, "needle"}, {150002, "a needle"}, {300002, "needle"}}));
    const Outcome mlf = run(root(), {.mask = "many_lf.txt", .content = "needle"});
    EXPECT_EQ(lines(mlf),
              (std::vector<std::pair<std::uint32_t, std::string>>{{150001, "a needle"}, {300001, "needle"}}));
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

// Every message of a search, in order, as text.
std::vector<std::string> transcript(const Outcome& o, const std::vector<std::size_t>& hits_before_progress) {
    std::vector<std::string> out;
    std::size_t h = 0;
    for (std::size_t p = 0; p <= o.progress.size(); ++p) {
        const std::size_t until = p < o.progress.size() ? hits_before_progress[p] : o.hits.size();
        for (; h < until && h < o.hits.size(); ++h)
            out.push_back(path_utf8(o.hits[h].path) + ":" + std::to_string(o.hits[h].line.value_or(0)) + ":" +
                          o.hits[h].text.value_or("<none>"));
        if (p < o.progress.size()) out.push_back("progress " + std::to_string(o.progress[p]));
    }
    if (o.done) out.push_back("done " + std::to_string(o.done->scanned) + " " + std::to_string(o.done->found));
    return out;
}

// The messages with their order kept, progress counts between the hits where they came.
std::vector<std::string> messages(const fs::path& root, const Query& q, std::size_t workers) {
    auto [tx, rx] = make_channel<SearchMessage>();
    SearchRequest request{
        std::move(tx), root, q.mask, q.content, q.regex, q.case_sensitive, zembops::make_cancel_flag()};
    request.workers = workers;
    search_thread(std::move(request));
    Outcome o;
    std::vector<std::size_t> hits_before_progress;
    SearchMessage m;
    while (rx.try_recv(m) == RecvStatus::Value) {
        if (auto* h = std::get_if<search_msg::Hit>(&m)) o.hits.push_back(h->hit);
        if (auto* p = std::get_if<search_msg::Progress>(&m)) {
            o.progress.push_back(p->scanned);
            hits_before_progress.push_back(o.hits.size());
        }
        if (auto* d = std::get_if<search_msg::Done>(&m)) o.done = *d;
    }
    return transcript(o, hits_before_progress);
}

// The files below a root in walk order, each with its lines (split at line feeds, a CR
// before the feed dropped), or none when the file is not UTF-8: read once, then asked
// every query.
struct PlainTree {
    std::vector<std::string> files;
    std::vector<std::optional<std::vector<std::string>>> lines;
};

PlainTree read_plain_tree(const fs::path& root) {
    PlainTree tree;
    platform::WalkVisitor v;
    v.entry = [&](const platform::WalkEntry& e) {
        // The hits name the files in the system's form.
        if (e.depth > 0 && e.kind == platform::WalkKind::File)
            tree.files.push_back(path_utf8((root / path_from_utf8(e.rel)).make_preferred()));
    };
    platform::walk_dir(root, {.one_device = true}, v);
    for (const std::string& f : tree.files) {
        const std::string text = test::read_file(path_from_utf8(f));
        auto& lines_of_file = tree.lines.emplace_back();
        if (!is_valid_utf8(text)) continue;
        lines_of_file.emplace();
        for (std::size_t at = 0; at < text.size();) {
            std::size_t lf = text.find('\n', at);
            std::string line = text.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
            if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
            lines_of_file->push_back(line);
            at = lf == std::string::npos ? text.size() : lf + 1;
        }
    }
    return tree;
}

// What the search must say, worked out the plain way: the files in walk order, those that
// are not UTF-8 dropped, each line lower-cased in full (or matched by the pattern) and
// tested alone.
std::vector<std::string> expected_messages(const PlainTree& tree, const Query& q) {
    const std::vector<std::string>& files = tree.files;
    std::optional<Regex> re;
    if (q.regex) re.emplace(*Regex::compile(*q.content, RegexOptions{.caseless = !q.case_sensitive}));
    const std::string needle = q.case_sensitive ? *q.content : to_lower_full(*q.content);
    std::vector<std::string> out;
    std::uint64_t found = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        if ((k + 1) % kSearchProgressEvery == 0) out.push_back("progress " + std::to_string(k + 1));
        if (!tree.lines[k]) continue;
        const std::vector<std::string>& lines_of_file = *tree.lines[k];
        for (std::size_t n = 0; n < lines_of_file.size(); ++n) {
            const std::string& line = lines_of_file[n];
            bool hit;
            if (re) {
                RegexMatchData data(*re);
                RegexMatch m;
                hit = re->find_at(line, 0, data, m) == RegexSearch::Found;
            } else {
                hit = (q.case_sensitive ? line : to_lower_full(line)).find(needle) != std::string::npos;
            }
            if (!hit) continue;
            std::string shown = trim_unicode_space(line);
            std::size_t cut = 0;
            for (std::size_t chars = 0; cut < shown.size() && chars < kSearchHitTextChars; ++chars)
                decode_utf8_at(shown, cut);
            out.push_back(files[k] + ":" + std::to_string(n + 1) + ":" + shown.substr(0, cut));
            ++found;
        }
    }
    out.push_back("done " + std::to_string(files.size()) + " " + std::to_string(found));
    return out;
}

// A tree of some hundred and fifty files of random lines whose pieces put the needle in
// every letter case, next to letters beyond ASCII (some whose lower case is ASCII or
// changes length), line breaks of both kinds, files without a final line feed, files that
// are not UTF-8 and files longer than one read: whatever number of threads reads the
// files, the messages are the plain way's, in the same order. (Every search opens every
// file, which is what costs most under Wine: the tree is no larger than the hand-out of
// files between the readers and the progress counts need.)
TEST_F(SearchTree, ContentMessagesMatchThePlainWayWhateverTheReaders) {
    const std::vector<std::string> pieces = {
        "needle",
        "NEEDLE",
        "NeEdLe",
        "need",
        "le",
        "n",
        "e",
        " ",
        "\t",
        "x",
        "\r",
        "\r\n",
        "\n",
        "\n",
        "\n",
        "\xC3\xA9",
        "\xC3\x89",
        "\xE2\x84\xAA" /* KELVIN SIGN */,
        "\xC4\xB0" /* I WITH DOT */,
        "\xC3\x9F",
        "\xCE\xA3",
        "\xCF\x82",
        "d\xC3\xA9j\xC3\xA0",
        "D\xC3\x89J\xC3\x80",
        "ordinary words of text ",
        "K",
        "42",
        "NeedLe42",
    };
    std::mt19937 rng(47);
    std::size_t big = 0;
    for (int f = 0; f < 160; ++f) {
        std::string text;
        const std::size_t count = f % 97 == 5 ? 100000 : 1 + rng() % 120;
        for (std::size_t i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
        if (f % 41 == 7) text.insert(rng() % (text.size() + 1), "\xFF");   // not UTF-8: no result
        if (f % 53 == 11) text.insert(rng() % (text.size() + 1), "\xC3");  // a cut-off sequence
        if (text.size() > (1u << 18)) ++big;
        file("d" + std::to_string(f % 7) + "/s" + std::to_string(f % 3) + "/f" + std::to_string(f) + ".txt", text);
    }
    ASSERT_GE(big, 2u) << "files longer than one read";
    const Query queries[] = {
        {.content = "needle"},
        {.content = "NEEDLE42"},
        {.content = "k"},
        {.content = "d\xC3\xA9j\xC3\xA0"},
        {.content = "ss"},
        {.content = "NeEdLe", .case_sensitive = true},
        {.content = "\xC3\x89", .case_sensitive = true},
        {.content = "ne+dle\\s", .regex = true},
    };
    const PlainTree plain = read_plain_tree(root());
    std::size_t total_hits = 0;
    for (const Query& q : queries) {
        const std::vector<std::string> want = expected_messages(plain, q);
        total_hits += static_cast<std::size_t>(std::count_if(want.begin(), want.end(), [](const std::string& m) {
            return !m.starts_with("progress ") && !m.starts_with("done ");
        }));
        for (const std::size_t workers : {1u, 2u, 5u, 0u})
            EXPECT_EQ(messages(root(), q, workers), want) << *q.content << " with " << workers << " readers";
    }
    EXPECT_GE(total_hits, 500u) << "a tree with several hundred results";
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
