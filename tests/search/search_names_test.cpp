// The search over files whose names are beyond ASCII (accented Latin, CJK): the mask
// matches their names as text, and a content hit carries the path that opens the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "search/search_worker.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "util/path_compare.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Runs one search on the calling thread and returns its hits in order of arrival. search_thread is
// called directly, so its messages are already waiting when the loop starts, and the first
// try_recv that gives no Value ends it. The two false arguments turn off regular expressions and
// case sensitivity; the upper-case queries below depend on the latter.
std::vector<SearchHit> run_to_end(const fs::path& root, std::optional<std::string> mask,
                                  std::optional<std::string> content, std::size_t workers) {
    auto [tx, rx] = make_channel<SearchMessage>();
    SearchRequest request{
        std::move(tx), root, std::move(mask), std::move(content), false, false, zembops::make_cancel_flag()};
    request.workers = workers;
    search_thread(std::move(request));
    std::vector<SearchHit> hits;
    bool done = false;
    SearchMessage m;
    while (rx.try_recv(m) == RecvStatus::Value) {
        if (auto* h = std::get_if<search_msg::Hit>(&m)) hits.push_back(h->hit);
        if (std::holds_alternative<search_msg::Done>(m)) done = true;
    }
    EXPECT_TRUE(done);
    return hits;
}

TEST(SearchNames, MaskAndContentHitsInFilesWithAccentedAndCjkNames) {
    test::TempDir dir;
    // The names go through path_from_utf8 because path's own constructor reads narrow text in the
    // system's native encoding, which need not be UTF-8.
    const fs::path sub = dir.path() / path_from_utf8("Été");
    fs::create_directories(sub / path_from_utf8("日本"));
    test::write_file(sub / path_from_utf8("résumé.txt"), "première ligne\nle mot clé ici\n");
    test::write_file(sub / path_from_utf8("日本") / path_from_utf8("報告.txt"), "无\n报告 clé 二\n");
    test::write_file(dir.path() / path_from_utf8("plain.txt"), "nothing here\n");

    // Gives a hit's path below the temporary folder, joined with / whatever the system's
    // separator. It skips as many names as the root has: with 3 in the root and 5 in the hit,
    // indexes 3 and 4 remain, as in Été/résumé.txt.
    const auto below = [&](const SearchHit& h) {
        std::string rel;
        const std::string& text = path_utf8(h.path);
        const auto all = path_names(text);
        const std::string& root_text = path_utf8(dir.path());
        for (std::size_t i = path_names(root_text).size(); i < all.size(); ++i)
            rel += (rel.empty() ? "" : "/") + std::string(all[i]);
        return rel;
    };
    // One and three workers must find the same hits; the set leaves their order open.
    for (const std::size_t workers : {std::size_t{1}, std::size_t{3}}) {
        // É has to fold to é here: folding ASCII letters alone would find nothing.
        const std::vector<SearchHit> hits = run_to_end(dir.path(), std::nullopt, "CLÉ", workers);
        std::set<std::pair<std::string, std::string>> got;
        for (const SearchHit& h : hits) {
            got.emplace(below(h), h.text.value_or(""));
            // The hit's path opens its file.
            EXPECT_NE(test::read_file(h.path).find("clé"), std::string::npos) << path_display(h.path);
            EXPECT_EQ(h.line, 2u);
        }
        EXPECT_EQ(got, (std::set<std::pair<std::string, std::string>>{{"Été/résumé.txt", "le mot clé ici"},
                                                                      {"Été/日本/報告.txt", "报告 clé 二"}}))
            << workers;
    }
    // Without content the name alone decides, so plain.txt is a hit here though the content search
    // passed it over.
    const std::vector<SearchHit> named = run_to_end(dir.path(), "*.TXT", std::nullopt, 1);
    std::set<std::string> got;
    for (const SearchHit& h : named) {
        got.insert(below(h));
        EXPECT_TRUE(fs::is_regular_file(h.path)) << path_display(h.path);
    }
    EXPECT_EQ(got, (std::set<std::string>{"Été/résumé.txt", "Été/日本/報告.txt", "plain.txt"}));
    std::set<std::string> masked;
    // The mask is held against the file's own name: 報告.txt starts with 報, its path does not.
    for (const SearchHit& h : run_to_end(dir.path(), "報*", std::nullopt, 1)) masked.insert(below(h));
    EXPECT_EQ(masked, (std::set<std::string>{"Été/日本/報告.txt"}));
    std::set<std::string> accented;
    for (const SearchHit& h : run_to_end(dir.path(), "RÉSUMÉ.*", std::nullopt, 1)) accented.insert(below(h));
    EXPECT_EQ(accented, (std::set<std::string>{"Été/résumé.txt"}));
}

}  // namespace
}  // namespace tf
