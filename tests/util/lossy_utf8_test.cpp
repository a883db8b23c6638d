/*
 * Checks that valid UTF-8 comes back byte for byte and that ill-formed input turns into U+FFFD,
 * with the number of replacements fixed for each kind of error.
 */
#include "util/lossy_utf8.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

const std::string R = "\xEF\xBF\xBD";

TEST(LossyUtf8, ValidTextPassesUnchanged) {
    EXPECT_EQ(lossy_utf8("plain ascii name.txt"), "plain ascii name.txt");
    EXPECT_EQ(lossy_utf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"), "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(lossy_utf8(""), "");
}

TEST(LossyUtf8, MaximalSubpartsBecomeOneReplacementEach) {
    EXPECT_EQ(lossy_utf8("bad\xFF.txt"), "bad" + R + ".txt");
    EXPECT_EQ(lossy_utf8("\xC3"), R);      // truncated 2-byte
    EXPECT_EQ(lossy_utf8("\xE2\x82"), R);  // truncated 3-byte: one subpart
    // The byte that breaks a sequence is not swallowed with it.
    EXPECT_EQ(lossy_utf8("\xE2\x82x"), R + "x");
    EXPECT_EQ(lossy_utf8("\xC0\xAF"), R + R);                  // overlong lead, lone continuation
    // After ED only 80 to 9F may follow, so ED A0 starts no character and each of the three bytes
    // is replaced alone.
    EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), R + R + R);          // surrogate
    EXPECT_EQ(lossy_utf8("\xF4\x90\x80\x80"), R + R + R + R);  // past U+10FFFF
    EXPECT_EQ(lossy_utf8("\xF0\x9F\x98"), R);
    EXPECT_EQ(lossy_utf8("abcdefgh\x80ijklmnop"), "abcdefgh" + R + "ijklmnop");
}

}  // namespace
}  // namespace tf
