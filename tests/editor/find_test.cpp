// Matches of the editor's find, literal and regular, and the offsets of go to line.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "editor/find.h"

namespace tf {
namespace {

using Ranges = std::vector<TextRange>;

TEST(FindTextMatches, LiteralAndRegexEdges) {
    EXPECT_TRUE(find_text_matches("abc", "", false, false).empty());
    EXPECT_TRUE(find_text_matches("abc", "", false, true).empty());
    // The query ends inside the lower-case form of a character: no match.
    EXPECT_TRUE(find_text_matches("\xC4\xB0", "i", false, false).empty());
    EXPECT_EQ(find_text_matches("ABCabc", "bc", false, false), (Ranges{{1, 3}, {4, 6}}));
    EXPECT_EQ(find_text_matches("\xC3\x89t\xC3\xA9", "\xC3\xA9", false, false), (Ranges{{0, 2}, {3, 5}}));
    EXPECT_EQ(line_start_offset("a\nb", "2"), 2u);
    EXPECT_EQ(line_start_offset("a\nb", "3"), std::nullopt);
    EXPECT_EQ(line_start_offset("", "1"), 0u);
}

}  // namespace
}  // namespace tf
