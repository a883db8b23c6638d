// Upper-casing, title case per character and simple case folding (text_case.h).
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "util/text_case.h"

namespace tf {
namespace {

TEST(TextCaseUpper, WholeTextUpperCasing) {
    EXPECT_EQ(to_upper_full("photo.jpg"), "PHOTO.JPG");
    // One letter becomes two, so the result can hold more characters than the input.
    EXPECT_EQ(to_upper_full("straße"), "STRASSE");
    EXPECT_EQ(to_upper_full("\xEF\xAC\x81le"), "FILE");  // U+FB01
    EXPECT_EQ(to_upper_full("été"), "ÉTÉ");
    EXPECT_EQ(to_upper_full(""), "");
}

TEST(TextCaseUpper, CharacterMappingMatchesIcuFullMappingForEveryCodePoint) {
    // Runs through the whole Unicode range with one-character texts, so no context rule can play a
    // part.
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        UChar src[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(src, n, c);
        UChar dst[8];
        UErrorCode err = U_ZERO_ERROR;
        // An empty locale name selects the root locale, which keeps language rules such as the
        // Turkish dotted i out of the comparison.
        const int32_t m = u_strToUpper(dst, 8, src, n, "", &err);
        ASSERT_TRUE(U_SUCCESS(err));
        char32_t expect[4];
        int ne = 0;
        for (int32_t i = 0; i < m;) {
            UChar32 x;
            U16_NEXT_UNSAFE(dst, i, x);
            expect[ne++] = static_cast<char32_t>(x);
        }
        char32_t got[3];
        const int ng = upper_char_full(static_cast<char32_t>(c), got);
        // Checking the count first stops the test before the loop could read entries of expect
        // that were not filled.
        ASSERT_EQ(ng, ne) << std::hex << c;
        for (int i = 0; i < ng; ++i) ASSERT_EQ(got[i], expect[i]) << std::hex << c;
    }
}

TEST(TextCaseUpper, TitlePerCharacter) {
    EXPECT_EQ(to_title_per_char("hello_WORLD-foo bar"), "Hello_World-Foo Bar");
    EXPECT_EQ(to_title_per_char("o'neil"), "O'Neil");
    EXPECT_EQ(to_title_per_char("2nd"), "2nd");
    // The first character is upper-cased in full, giving two capitals and not "Ss".
    EXPECT_EQ(to_title_per_char("ßx"), "SSx");
    EXPECT_EQ(to_title_per_char("ÉCOLE été"), "École Été");
    EXPECT_EQ(to_title_per_char("\xC7\x86" "a"), "\xC7\x84" "a");  // U+01C6 upper-cased, not title-cased
    EXPECT_EQ(to_title_per_char("ab\xFF" "cd"), "Ab\xFF" "Cd");     // a stray byte is kept, a separator
}

TEST(TextCaseUpper, SimpleFolding) {
    EXPECT_EQ(fold_case_simple("Photo.JPG"), "photo.jpg");
    // The last letters differ, Σ against final ς, but both fold to σ.
    EXPECT_EQ(fold_case_simple("ΟΔΟΣ"), fold_case_simple("οδος"));
    EXPECT_EQ(fold_case_simple("\xE2\x84\xAA"), "k");  // KELVIN SIGN
    EXPECT_NE(fold_case_simple("ß"), fold_case_simple("ss"));
    // The capital ẞ folds to the single ß, not to "ss", so the two compare equal.
    EXPECT_EQ(fold_case_simple("ẞ"), fold_case_simple("ß"));
}

}  // namespace
}  // namespace tf
