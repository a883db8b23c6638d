// util/utf8: the validator every path and text goes through.
#include <gtest/gtest.h>

#include "util/utf8.h"

namespace tf {
namespace {

TEST(ConfigUtf8, AcceptsWellFormedText) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("plain /path"));
    EXPECT_TRUE(is_valid_utf8(std::string_view("nul\0inside", 10)));
    EXPECT_TRUE(is_valid_utf8("\xc3\xa9"));          // é
    EXPECT_TRUE(is_valid_utf8("\xe2\x82\xac"));      // €
    EXPECT_TRUE(is_valid_utf8("\xef\xbf\xbd"));      // U+FFFD
    EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x98\x80"));  // U+1F600
    EXPECT_TRUE(is_valid_utf8("\xf4\x8f\xbf\xbf"));  // U+10FFFF
    EXPECT_TRUE(is_valid_utf8("\xed\x9f\xbf"));      // U+D7FF
    EXPECT_TRUE(is_valid_utf8("\xee\x80\x80"));      // U+E000
}

TEST(ConfigUtf8, RejectsMalformedText) {
    EXPECT_FALSE(is_valid_utf8("\xff"));
    EXPECT_FALSE(is_valid_utf8("\x80"));              // lone continuation
    EXPECT_FALSE(is_valid_utf8("\xc3"));              // cut off
    EXPECT_FALSE(is_valid_utf8("\xe2\x82"));          // cut off
    EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));          // overlong '/'
    EXPECT_FALSE(is_valid_utf8("\xc1\xbf"));          // overlong
    EXPECT_FALSE(is_valid_utf8("\xe0\x80\xaf"));      // overlong
    EXPECT_FALSE(is_valid_utf8("\xf0\x80\x80\xaf"));  // overlong
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));      // U+D800 surrogate
    EXPECT_FALSE(is_valid_utf8("\xed\xbf\xbf"));      // U+DFFF surrogate
    EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(is_valid_utf8("\xf5\x80\x80\x80"));
    EXPECT_FALSE(is_valid_utf8("\xc3\x28"));  // bad continuation
    EXPECT_FALSE(is_valid_utf8("ok\xe2\x28\xa1"));
}

}  // namespace
}  // namespace tf
