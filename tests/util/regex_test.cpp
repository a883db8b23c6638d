// The PCRE2 wrapper every user regular expression goes through.
#include "util/regex.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tf {
namespace {

// Writes each match as "byte offset:text", so a single vector comparison checks position, content
// and order together. The callback returns nothing, which lets find_all run on to the end of the
// subject.
std::vector<std::string> all(const Regex& re, std::string_view s) {
    std::vector<std::string> out;
    re.find_all(s,
                [&](const RegexMatch& m) { out.push_back(std::to_string(m.start()) + ":" + std::string(m.text())); });
    return out;
}

Regex re(std::string_view p, RegexOptions o = {}) {
    auto r = Regex::compile(p, o);
    EXPECT_TRUE(r.has_value()) << p << ": " << (r ? "" : r.error().text);
    return std::move(*r);
}

TEST(Regex, CompileErrorsCarryPcreMessageAndOffset) {
    const auto r = Regex::compile("a(b");
    ASSERT_FALSE(r.has_value());
    // The pattern is three bytes long and the missing parenthesis is only noticed at its end,
    // hence offset 3.
    EXPECT_NE(r.error().text.find("offset 3"), std::string::npos) << r.error().text;
    EXPECT_FALSE(Regex::compile("\xFF").has_value());   // the pattern must be valid UTF-8
    EXPECT_FALSE(Regex::compile("a\\Cb").has_value());  // \C could cut a character
}

TEST(Regex, FindAllSkipsAnEmptyMatchRightAfterThePreviousMatch) {
    // At 0 a* matches empty before the b, and at 1 it takes "aaa" up to 4. The empty match at 4
    // touches the end of that match and is dropped, so the next one reported is at 5, after the c.
    EXPECT_EQ(all(re("a*"), "baaac"), (std::vector<std::string>{"0:", "1:aaa", "5:"}));
    // The é takes two bytes. After an empty match the search steps over the whole character, so
    // offset 1, in its middle, is never reported.
    EXPECT_EQ(all(re(""), "é"), (std::vector<std::string>{"0:", "2:"}));
    EXPECT_EQ(all(re("^"), "abc"), (std::vector<std::string>{"0:"}));
    EXPECT_EQ(all(re("\\b"), "ab cd"), (std::vector<std::string>{"0:", "2:", "3:", "5:"}));
    EXPECT_EQ(all(re("x"), ""), (std::vector<std::string>{}));
    EXPECT_EQ(all(re("x*"), ""), (std::vector<std::string>{"0:"}));
}

TEST(Regex, FindAllStopsWhenTheCallbackSaysSo) {
    int n = 0;
    // The first call returns 1 < 2, true, and the second 2 < 2, false, so two of the four possible
    // matches are seen. Stopping early still counts as Found.
    EXPECT_EQ(re("a").find_all("aaaa", [&](const RegexMatch&) { return ++n < 2; }), RegexSearch::Found);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(re("z").find_all("aaaa", [&](const RegexMatch&) {}), RegexSearch::NotFound);
}

TEST(Regex, UnicodeClassesAndCaselessMatching) {
    EXPECT_TRUE(re("^\\w+$").is_match("café"));
    EXPECT_TRUE(re("^\\d$").is_match("\u0663"));
    EXPECT_TRUE(re("\\bcafé\\b").is_match("un café noir"));
    EXPECT_FALSE(re("ÉTÉ").is_match("été"));
    EXPECT_TRUE(re("ÉTÉ", {.caseless = true}).is_match("été"));
    // Both are lower-case forms of Σ, so caseless matching has to go by case folding and not just
    // swap upper and lower.
    EXPECT_TRUE(re("σ", {.caseless = true}).is_match("ς"));
}

TEST(Regex, DollarAndLineOptions) {
    // By default $ also matches just before a newline that ends the subject; dollar_endonly leaves
    // only the very end.
    EXPECT_TRUE(re("a$").is_match("a\n"));
    EXPECT_FALSE(re("a$", {.dollar_endonly = true}).is_match("a\n"));
    EXPECT_FALSE(re("^b").is_match("a\nb"));
    EXPECT_TRUE(re("^b", {.multiline = true}).is_match("a\nb"));
}

TEST(Regex, GroupsByNumberAndName) {
    // Both spellings of a named group are accepted, and named groups are numbered along with plain
    // ones: y is 1, m is 2 and the optional x is 3.
    const Regex r = re("(?<y>\\d{4})-(?P<m>\\d\\d)(x)?");
    EXPECT_EQ(r.capture_count(), 3u);
    EXPECT_EQ(r.group_number("y"), 1u);
    EXPECT_EQ(r.group_number("m"), 2u);
    EXPECT_FALSE(r.group_number("d").has_value());
    RegexMatchData data(r);
    RegexMatch m;
    ASSERT_EQ(r.find_at("on 2024-05!", 0, data, m), RegexSearch::Found);
    EXPECT_EQ(m.start(), 3u);
    EXPECT_EQ(m.group(0), "2024-05");
    EXPECT_EQ(m.group("y"), "2024");
    EXPECT_EQ(m.group(2), "05");
    EXPECT_FALSE(m.group(3).has_value());  // did not take part
    EXPECT_FALSE(m.group(4).has_value());  // no such group
    EXPECT_FALSE(m.group("zz").has_value());
}

TEST(Regex, FindAtSeesTheTextBeforeTheStart) {
    const Regex r = re("\\bb");
    RegexMatchData data(r);
    RegexMatch m;
    // The b at 1 follows an a, so there is no word boundary and the match is the b at 3. Searching
    // a cut-off "b b" instead would wrongly accept its first letter.
    EXPECT_EQ(r.find_at("ab b", 1, data, m), RegexSearch::Found);
    EXPECT_EQ(m.start(), 3u);
    EXPECT_EQ(r.find_at("ab", 3, data, m), RegexSearch::NotFound);  // past the end
}

TEST(Regex, InvalidUtf8SubjectsAreSearchedSafely) {
    // The literal is split because \xFF followed by "cd" would be read as one longer hex escape.
    // The bad byte ends the first word and still counts as one byte, which puts "cd" at 3.
    EXPECT_EQ(all(re("\\w+"),
                  "ab\xFF"
                  "cd"),
              (std::vector<std::string>{"0:ab", "3:cd"}));
    EXPECT_EQ(all(re("x*"), "\xFF"), (std::vector<std::string>{"0:", "1:"}));
}

TEST(Regex, MatchLimitReportsLimitHit) {
    // The nested repeats can divide forty a's in a huge number of ways, and the final b makes $
    // fail for each, so the limit is reached long before the search is exhausted.
    const std::string s = std::string(40, 'a') + "b";
    const Regex r = re("(a+)+$", {.match_limit = 10'000});
    RegexMatchData data(r);
    RegexMatch m;
    EXPECT_EQ(r.find_at(s, 0, data, m), RegexSearch::LimitHit);
    // A bool cannot tell a limit from a plain non-match; code that needs the difference has to use
    // find_at or find_all.
    EXPECT_FALSE(r.is_match(s));
    EXPECT_EQ(r.find_all(s, [](const RegexMatch&) {}), RegexSearch::LimitHit);
    EXPECT_TRUE(re("(a+)+b", {.match_limit = 10'000}).is_match(s));
}

TEST(Regex, TemplateExpansion) {
    const Regex r = re("(\\d+)-(?<second>\\d+)");
    RegexMatchData data(r);
    RegexMatch m;
    ASSERT_EQ(r.find_at("10-20", 0, data, m), RegexSearch::Found);
    auto x = [&](std::string_view t) {
        std::string out;
        RegexTemplate(t, r).expand(m, out);
        return out;
    };
    EXPECT_EQ(x("$2-$1"), "20-10");
    // Without braces the name runs as far as it can, so this asks for a group "2x", which does not
    // exist and expands to nothing.
    EXPECT_EQ(x("$2x"), "");
    EXPECT_EQ(x("${2}x"), "20x");
    EXPECT_EQ(x("$second/${second}"), "20/20");
    EXPECT_EQ(x("$0 $00 ${0}"), "10-20 10-20 10-20");
    // A doubled dollar gives one dollar; a dollar with no name after it, or with an unclosed
    // brace, stays as written.
    EXPECT_EQ(x("$$1 $ $- ${1 $"), "$1 $ $- ${1 $");
    // An empty name, an unknown name and a number too large for any group each expand to nothing,
    // leaving just the two spaces between them.
    EXPECT_EQ(x("${} ${nope} $99999999999999999999"), "  ");
    EXPECT_EQ(x("plain"), "plain");
    EXPECT_TRUE(RegexTemplate("plain", r).is_literal());
    // It names no group, yet its expansion differs from its text, so it cannot be copied as it
    // stands.
    EXPECT_FALSE(RegexTemplate("$$", r).is_literal());
}

TEST(Regex, MovedRegexStillMatches) {
    Regex a = re("b+");
    Regex b = std::move(a);
    EXPECT_TRUE(b.is_match("abbc"));
    // Assigns back into the object that was moved from, which must still be a valid target.
    a = std::move(b);
    EXPECT_TRUE(a.is_match("abbc"));
}

}  // namespace
}  // namespace tf
