/*
 * Checks case conversion of UTF-8 text and of single characters, both against written-out examples
 * and against ICU as the reference. The per-character tests share one loop over all code points
 * except surrogates, which takes ICU's function and ours as pointers. For whole texts, runs of
 * code points are built in UTF-32 and go two ways: one helper encodes them as input for our
 * function, the other has ICU lower-case them into the expected bytes. Title case and simple
 * folding are covered by examples alone, many of them chosen where the length changes or a
 * neighbouring character matters.
 */
#include "util/text_case.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace tf {
namespace {

TEST(TextCase, WholeTextLowerCasing) {
    EXPECT_EQ(to_lower_full("Photo.JPG"), "photo.jpg");
    EXPECT_EQ(to_lower_full("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");                                // ÉTÉ -> été
    // The dotted capital becomes i plus a combining dot above, so two bytes turn into three:
    // lower-casing can lengthen a text.
    EXPECT_EQ(to_lower_full("\xC4\xB0stanbul"), "i\xCC\x87stanbul");                                   // İ -> i̇
    EXPECT_EQ(to_lower_full("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");  // final sigma
}

// One code point through ICU's full mapping (u_strToLower or u_strToUpper, root locale)
// and through ours: the two agree on every code point.
using IcuMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);
using OurMapping = int (*)(char32_t, char32_t*);

void expect_same_as_icu_for_every_code_point(IcuMapping icu, OurMapping ours) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not characters on their own and have no valid UTF-8 or UTF-16 form alone.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        UChar src[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(src, n, c);
        // A full mapping gives at most three code points, so at most six UTF-16 units; eight
        // always suffice.
        UChar dst[8];
        UErrorCode err = U_ZERO_ERROR;
        const int32_t m = icu(dst, 8, src, n, "", &err);
        ASSERT_TRUE(U_SUCCESS(err));
        char32_t expect[4];
        int ne = 0;
        // The loop has no step of its own because U16_NEXT_UNSAFE moves i on by one unit, or by
        // two for a surrogate pair.
        for (int32_t i = 0; i < m;) {
            UChar32 x;
            U16_NEXT_UNSAFE(dst, i, x);
            expect[ne++] = static_cast<char32_t>(x);
        }
        // The mapping functions write into the caller's array and return how many entries they
        // filled, so the caller must provide room for three.
        char32_t got[3];
        const int ng = ours(static_cast<char32_t>(c), got);
        // Compared before the contents, so that the loop below reads only entries that both sides
        // have filled.
        ASSERT_EQ(ng, ne) << std::hex << c;
        for (int i = 0; i < ng; ++i) ASSERT_EQ(got[i], expect[i]) << std::hex << c;
    }
}

TEST(TextCase, CharacterMappingMatchesIcuFullMappingForEveryCodePoint) {
    // Each text is a single character, so capital sigma gives σ on both sides here; its final form
    // depends on neighbours and is left to the whole-text tests.
    expect_same_as_icu_for_every_code_point(u_strToLower, lower_char_full);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

// Produces the expected UTF-8 in three steps: UTF-32 to UTF-16, lower-casing of the whole text by
// ICU, then UTF-16 to UTF-8. Casing the text in one call lets ICU see the neighbours of each
// character.
std::string icu_reference(const std::u32string& text) {
    std::u16string u16;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            // Splits a code point above U+FFFF into a surrogate pair. For U+1F600 the offset is
            // 0xF600: its upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
            u16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            u16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            u16.push_back(static_cast<char16_t>(c));
        }
    }
    std::u16string low(u16.size() * 3 + 4, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = u_strToLower(low.data(), static_cast<int32_t>(low.size()), u16.data(),
                                   static_cast<int32_t>(u16.size()), "", &err);
    low.resize(static_cast<std::size_t>(n));
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
    // units, so three per unit is enough.
    std::string out(static_cast<std::size_t>(n) * 3 + 4, '\0');
    int32_t m = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &m, low.data(), n, &err);
    out.resize(static_cast<std::size_t>(m));
    return out;
}

// Encodes the same run without changing case, so that a difference between the two sides comes
// from the casing. Four bytes per code point is the most UTF-8 uses.
std::string utf8_of(const std::u32string& text) {
    std::string out(text.size() * 4 + 4, '\0');
    int32_t m = 0;
    UErrorCode err = U_ZERO_ERROR;
    std::u16string u16;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            u16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            u16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            u16.push_back(static_cast<char16_t>(c));
        }
    }
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &m, u16.data(), static_cast<int32_t>(u16.size()), &err);
    out.resize(static_cast<std::size_t>(m));
    return out;
}

TEST(TextCase, WholeTextMatchesIcuOverEveryCodePointInRuns) {
    // Runs of consecutive code points (Greek sigma among them) mixed with ASCII letters,
    // so that context rules see cased neighbours on both sides.
    std::u32string run;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        run.push_back(c);
        // U+03A3 is 931, or 7 * 133, so capital sigma itself is directly followed by an A.
        if (c % 7 == 0) run.push_back(U'A');
        // The second condition flushes the last, shorter run; without it the code points after the
        // last full run would go unchecked.
        if (run.size() >= 64 || c == 0x10FFFF) {
            // The code point printed is the last of the run, so a mismatch may lie anywhere in the
            // run that ends there.
            ASSERT_EQ(to_lower_full(utf8_of(run)), icu_reference(run)) << std::hex << static_cast<std::uint32_t>(c);
            run.clear();
        }
    }
}

TEST(TextCase, FinalSigmaAndIllFormedInput) {
    EXPECT_EQ(to_lower_full("\xCE\xA3"), "\xCF\x83");    // Σ alone: σ
    EXPECT_EQ(to_lower_full("A\xCE\xA3"), "a\xCF\x82");  // after a letter: ς
    // The literal is split because B is a hex digit and would otherwise become part of the \xA3
    // escape.
    EXPECT_EQ(to_lower_full("A\xCE\xA3"
                            "B"),
              "a\xCF\x83"
              "b");                                            // inside a word: σ
    EXPECT_EQ(to_lower_full("\xC3\x89\xFF"), "\xC3\xA9\xFF");  // ill-formed: ICU's handling
}

// Upper-casing, title case per character and simple case folding.

TEST(TextCaseUpper, WholeTextUpperCasing) {
    EXPECT_EQ(to_upper_full("photo.jpg"), "PHOTO.JPG");
    EXPECT_EQ(to_upper_full("straße"), "STRASSE");
    EXPECT_EQ(to_upper_full("\xEF\xAC\x81le"), "FILE");  // U+FB01
    EXPECT_EQ(to_upper_full("été"), "ÉTÉ");
    EXPECT_EQ(to_upper_full(""), "");
}

TEST(TextCaseUpper, CharacterMappingMatchesIcuFullMappingForEveryCodePoint) {
    expect_same_as_icu_for_every_code_point(u_strToUpper, upper_char_full);
}

TEST(TextCaseUpper, TitlePerCharacter) {
    // A letter after an underscore, a hyphen or a space starts a new word, and the remaining
    // letters of a word are lowered.
    EXPECT_EQ(to_title_per_char("hello_WORLD-foo bar"), "Hello_World-Foo Bar");
    EXPECT_EQ(to_title_per_char("o'neil"), "O'Neil");
    // Unlike the apostrophe above, a digit does not separate: the n after the 2 stays small.
    EXPECT_EQ(to_title_per_char("2nd"), "2nd");
    EXPECT_EQ(to_title_per_char("ßx"), "SSx");
    EXPECT_EQ(to_title_per_char("ÉCOLE été"), "École Été");
    EXPECT_EQ(to_title_per_char("\xC7\x86"
                                "a"),
              "\xC7\x84"
              "a");  // U+01C6 upper-cased, not title-cased
    EXPECT_EQ(to_title_per_char("ab\xFF"
                                "cd"),
              "Ab\xFF"
              "Cd");  // a stray byte is kept, a separator
}

TEST(TextCaseUpper, SimpleFolding) {
    EXPECT_EQ(fold_case_simple("Photo.JPG"), "photo.jpg");
    EXPECT_EQ(fold_case_simple("ΟΔΟΣ"), fold_case_simple("οδος"));
    // Three bytes fold to one, so offsets into folded text do not carry over to the original.
    EXPECT_EQ(fold_case_simple("\xE2\x84\xAA"), "k");  // KELVIN SIGN
    // Simple folding maps one code point to one code point, so ß cannot become "ss" as it would
    // under full folding.
    EXPECT_NE(fold_case_simple("ß"), fold_case_simple("ss"));
    EXPECT_EQ(fold_case_simple("ẞ"), fold_case_simple("ß"));
}

}  // namespace
}  // namespace tf
