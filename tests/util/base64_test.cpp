/*
 * Runs the strict and the lenient base64 decoder over the same byte and text pairs, then shows
 * where they differ: the strict one accepts whole padded groups only, while the lenient one also
 * takes blanks, stray '=' and missing padding.
 */
#include "util/base64.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

struct Base64Case {
    std::string bytes;
    std::string text;
};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    // The last pair passes its length because its third byte is NUL, where a plain literal would
    // end.
    const Base64Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00\x3e\x3f", 5), "//4APj8="},
    };
    for (const Base64Case& c : cases) {
        EXPECT_EQ(base64_encode(c.bytes), c.text);
        EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
        EXPECT_EQ(base64_decode_lenient(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, StrictDecoderRefusesWhatIsNotPaddedBase64) {
    for (const char* bad : {"Zm9", "Zm9v!A==", "Zg=a", "Z===", "Zm 9v", "-_8=", "Zg==Zg=="})
        EXPECT_EQ(base64_decode(bad), std::nullopt) << bad;
}

TEST(Base64, LenientDecoderDropsBlanksAndPaddingOnly) {
    EXPECT_EQ(base64_decode_lenient(" Zm9v\r\nYmFy\t\f"), "foobar");
    EXPECT_EQ(base64_decode_lenient("Zm9vYg"), "foob");
    EXPECT_EQ(base64_decode_lenient("Zm=9v=YmE"), "fooba");
    EXPECT_EQ(base64_decode_lenient("Zm9v*"), std::nullopt);
    // Five letters leave one over, and its six bits cannot fill a byte.
    EXPECT_EQ(base64_decode_lenient("Zm9vY"), std::nullopt);  // a last group of one
    EXPECT_EQ(base64_decode_lenient("-_8"), std::nullopt);    // the URL alphabet is not this one
}

}  // namespace
}  // namespace tf
