// Decoding and encoding of the editor's files: one table of the edge cases, then a
// randomised decode-then-encode identity on well-formed files with one kind of line break.
#include <fstream>
#include <random>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "editor/text_decode.h"
#include "editor/text_encode.h"
#include "support/temp_dir.h"
#include "util/utf8.h"

namespace tf {
namespace {

// Decoding and encoding are tested as the two halves of a load and a save. A load turns bytes into
// a DecodedText: UTF-8 text with \n breaks, plus the encoding, line ending and trailing-break flag
// found in the bytes. A save hands that value back with the edited text and gets bytes in the
// file's own form. One table covers each half, the encode table starting from bytes that are
// really decoded, and a seeded loop then runs both in sequence. The tests share no state.
std::string with_at(std::size_t size, char fill, std::size_t at, char c) {
    std::string s(size, fill);
    s[at] = c;
    return s;
}

// With 100 bytes in total, the argument is also the percentage of control bytes: 2 gives 0x01 at
// offsets 0 and 10, still text, and 3 adds offset 20, no longer text. More than 10 would write
// past the end.
std::string hundred_with_controls(int controls) {
    std::string s(100, 'a');
    for (int i = 0; i < controls; ++i) s[static_cast<std::size_t>(10 * i)] = '\x01';
    return s;
}

// One row of the decode table. When `text` is false the test stops after the type check, so those
// rows leave the remaining fields at their defaults.
struct DecodeCase {
    const char* name;
    std::string bytes;
    bool text;  // false: NotText
    TextEncoding encoding = TextEncoding::Utf8;
    LineEnding ending = LineEnding::Lf;
    bool mixed = false;
    bool trailing = false;
    std::string decoded;  // checked when `check_text`
    // False for the 2 % row, whose decoded text would hold the control bytes; its encoding and
    // flags are still compared.
    bool check_text = true;
    bool replaced = false;
};

TEST(TextCodec, DecodeEdgeCases) {
    // Offset 65536 is the first byte after the leading 64 KiB, so this NUL is accepted, while the
    // row with one at 65535, the last byte inside, expects NotText.
    const std::string big_nul = with_at(65537, 'a', 65536, '\0');
    std::string big_control(70000, 'a');
    // Every second byte from 65536 on makes 2,232 control bytes, about 3.2 % of the 70,000.
    // Counted over the whole file they would pass the 3 % that is refused, so the row holds only
    // if the count stops at 64 KiB.
    for (std::size_t i = 65536; i < 70000; i += 2) big_control[i] = '\x01';
    // Rows with equal counts of breaks pin the tie rule: LF wins over CRLF, CR wins over CRLF, and
    // CR wins when all three occur once. Inputs with a NUL inside pass an explicit length, since a
    // plain literal would end at the first NUL.
    const std::vector<DecodeCase> cases = {
        {"empty file", "", true, TextEncoding::Utf8, LineEnding::Lf, false, false, ""},
        {"one control byte", "\x01", false},
        {"letter a", "a", true, TextEncoding::Utf8, LineEnding::Lf, false, false, "a"},
        {"FF FE alone", "\xFF\xFE", true, TextEncoding::Utf16Le, LineEnding::Lf, false, false, ""},
        {"FE FF alone", "\xFE\xFF", true, TextEncoding::Utf16Be, LineEnding::Lf, false, false, ""},
        {"EF BB BF alone", "\xEF\xBB\xBF", true, TextEncoding::Utf8Bom, LineEnding::Lf, false, false, ""},
        {"2 % control bytes", hundred_with_controls(2), true, TextEncoding::Utf8, LineEnding::Lf, false, false, "",
         false},
        {"3 % control bytes", hundred_with_controls(3), false},
        {"ab then one control byte", "ab\x01", false},
        {"form feed counts", "a\x0C", false},
        {"tabs and breaks never count", "\t\t\r\n\n\r", true, TextEncoding::Utf8, LineEnding::Cr, true, true,
         "\t\t\n\n\n"},
        {"NUL in the first 64 KiB", with_at(65536, 'a', 65535, '\0'), false},
        {"NUL at 65,536", big_nul, true, TextEncoding::Utf8, LineEnding::Lf, false, false, big_nul},
        {"controls only past 64 KiB", big_control, true, TextEncoding::Utf8, LineEnding::Lf, false, false, big_control},
        {"E9 is Windows-1252", "\xE9", true, TextEncoding::Windows1252, LineEnding::Lf, false, false, "\xC3\xA9"},
        {"C1 bytes stay C1", "\x81\x8D\x8F\x90\x9D\x80", true, TextEncoding::Windows1252, LineEnding::Lf, false, false,
         "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\xE2\x82\xAC"},
        {"CRLF file", "a\r\nb\r\nc", true, TextEncoding::Utf8, LineEnding::CrLf, false, false, "a\nb\nc"},
        {"LF ties with CRLF", "a\nb\r\n", true, TextEncoding::Utf8, LineEnding::Lf, true, true, "a\nb\n"},
        {"CR ties with CRLF", "a\rb\r\n", true, TextEncoding::Utf8, LineEnding::Cr, true, true, "a\nb\n"},
        {"CR at the end", "x\r", true, TextEncoding::Utf8, LineEnding::Cr, false, true, "x\n"},
        {"bad UTF-8 after the mark",
         "\xEF\xBB\xBF"
         "a\xFF"
         "b",
         true, TextEncoding::Utf8Bom, LineEnding::Lf, false, false,
         "a\xEF\xBF\xBD"
         "b",
         true, true},
        {"unpaired surrogate in UTF-16", std::string("\xFF\xFE\x00\xD8\x41\x00", 6), true, TextEncoding::Utf16Le,
         LineEnding::Lf, false, false,
         "\xEF\xBF\xBD"
         "A",
         true, true},
        {"odd last byte in UTF-16", std::string("\xFE\xFF\x00\x41\x42", 5), true, TextEncoding::Utf16Be, LineEnding::Lf,
         false, false, "A\xEF\xBF\xBD", true, true},
        {"surrogate pair in UTF-16", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), true, TextEncoding::Utf16Le,
         LineEnding::Lf, false, false, "\xF0\x9F\x98\x80"},
        {"NUL after a mark is text", std::string("\xFF\xFE\x00\x00", 4), true, TextEncoding::Utf16Le, LineEnding::Lf,
         false, false, std::string(1, '\0')},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = decode_text_bytes(c.bytes);
        if (!c.text) {
            EXPECT_TRUE(std::holds_alternative<DecodeNotText>(r));
            continue;
        }
        // ASSERT leaves the whole test on a wrong alternative, because std::get below would throw;
        // the EXPECT checks let the later rows run.
        ASSERT_TRUE(std::holds_alternative<DecodedText>(r));
        const DecodedText& d = std::get<DecodedText>(r);
        EXPECT_EQ(d.encoding, c.encoding);
        EXPECT_EQ(d.line_ending, c.ending);
        EXPECT_EQ(d.mixed_line_endings, c.mixed);
        EXPECT_EQ(d.trailing_line_break, c.trailing);
        EXPECT_EQ(d.replaced_invalid, c.replaced);
        if (c.check_text) EXPECT_EQ(d.text, c.decoded);
    }
}

// The size limit is read before the content: exactly 8 MiB loads, one byte more is refused
// with its size.
TEST(TextCodec, SizeLimit) {
    test::TempDir dir;
    for (const std::uint64_t size : {kEditorMaxFileSize, kEditorMaxFileSize + 1}) {
        const auto path = dir / ("f" + std::to_string(size));
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read.
        std::ofstream(path, std::ios::binary) << std::string(size, 'a');
        const DecodeResult r = decode_text_file(path);
        if (size == kEditorMaxFileSize) {
            ASSERT_TRUE(std::holds_alternative<DecodedFile>(r));
            EXPECT_EQ(std::get<DecodedFile>(r).size, size);
        } else {
            ASSERT_TRUE(std::holds_alternative<DecodeTooLarge>(r));
            // Written as a number, 8 * 1024 * 1024 + 1, so that a changed kEditorMaxFileSize fails
            // here instead of moving the expectation with it.
            EXPECT_EQ(std::get<DecodeTooLarge>(r).size, 8388609u);
        }
    }
}

// For inputs known to be text: std::get throws std::bad_variant_access when the bytes decode to
// NotText.
DecodedText decoded_of(std::string_view bytes) { return std::get<DecodedText>(decode_text_bytes(bytes)); }

struct EncodeCase {
    const char* name;
    std::string loaded_bytes;
    // Breaks are \n here whatever the file uses. A file loaded without a final break loses one
    // final \n on save: "abc\n\n" is written as "abc\n".
    std::string edited;  // the text the editor holds at save
    std::string written;
};

TEST(TextCodec, EncodeEdgeCases) {
    // Characters without a Windows-1252 byte are expected as decimal references, so U+2192 becomes
    // &#8594;. The UTF-16 rows write an emoji as a surrogate pair.
    const std::vector<EncodeCase> cases = {
        {"E9 saves back as E9", "\xE9", "\xC3\xA9", "\xE9"},
        {"an arrow after E9 becomes a reference", "\xE9", "\xC3\xA9\xE2\x86\x92", "\xE9&#8594;"},
        {"ASCII text of a Windows-1252 file", "\xE9", "abc", "abc"},
        {"U+0080 has no byte", "\xE9", "\xC2\x80", "&#128;"},
        {"U+0081 keeps its byte", "\xE9", "\xC2\x81", "\x81"},
        {"euro sign", "\xE9", "\xE2\x82\xAC", "\x80"},
        {"emoji reference", "\xE9", "\xF0\x9F\x98\x80", "&#128512;"},
        {"unchanged CRLF file", "a\r\nb\r\nc", "a\nb\nc", "a\r\nb\r\nc"},
        {"one typed newline dropped", "abc", "abc\n", "abc"},
        {"two typed newlines: one stays", "abc", "abc\n\n", "abc\n"},
        {"trailing break kept", "abc\r\n", "abc\n", "abc\r\n"},
        {"CR file", "a\rb", "a\nb\n", "a\rb"},
        {"UTF-8 mark kept", "\xEF\xBB\xBFx", "y", "\xEF\xBB\xBFy"},
        {"UTF-16 LE with surrogates", std::string("\xFF\xFE\x41\x00", 4), "\xF0\x9F\x98\x80",
         std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)},
        {"UTF-16 BE with CRLF", std::string("\xFE\xFF\x00\x61\x00\x0D\x00\x0A", 8), "b\n",
         std::string("\xFE\xFF\x00\x62\x00\x0D\x00\x0A", 8)},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_text(c.edited, decoded_of(c.loaded_bytes)), c.written);
    }
}

TEST(TextCodec, CountsWhatASaveWouldChange) {
    const DecodedText cp1252 = decoded_of("\xE9");
    // Of the four characters, é and the space have a Windows-1252 byte; the arrow and the emoji do
    // not, hence 2. The same arrow counts 0 for a UTF-8 file.
    EXPECT_EQ(unwritable_characters("\xC3\xA9\xE2\x86\x92 \xF0\x9F\x98\x80", cp1252), 2u);
    EXPECT_EQ(unwritable_characters("\xE2\x86\x92", decoded_of("a")), 0u);
    // The mark fixes the encoding as UTF-8, so each FF becomes U+FFFD instead of the file falling
    // back to Windows-1252. Below, a U+FFFD in the text of a file that loaded without replacements
    // counts 0.
    const DecodedText replaced = decoded_of("\xEF\xBB\xBF\xFF\xFF");
    EXPECT_EQ(replacement_characters(replaced.text, replaced), 2u);
    EXPECT_EQ(replacement_characters("\xEF\xBF\xBD", decoded_of("\xEF\xBB\xBF"
                                                                "a")),
              0u);
}

// Random well-formed files with one kind of line break come back byte for byte.
TEST(TextCodec, DecodeThenEncodeIsIdentity) {
    // A fixed seed repeats the same files on every run, so a reported round number can be
    // reproduced.
    std::mt19937 rng(20261215);
    // These take one to four bytes in UTF-8, and the emoji needs a surrogate pair in UTF-16.
    const std::vector<char32_t> alphabet = {U'a',      U'Z',      U' ',          U'\t',    U'\u00E9',
                                            U'\u20AC', U'\u2192', U'\U0001F600', U'\u00FF'};
    const std::vector<std::string> breaks = {"\n", "\r\n", "\r"};
    // The first two entries are the literal bytes put before the text; the others are labels that
    // select a branch below.
    const std::vector<std::string> marks = {"", "\xEF\xBB\xBF", "le", "be", "cp1252"};
    for (int round = 0; round < 400; ++round) {
        const std::string& br = breaks[rng() % breaks.size()];
        const std::string& mark = marks[rng() % marks.size()];
        std::string text;
        const int lines = static_cast<int>(rng() % 6);
        for (int l = 0; l < lines; ++l) {
            const int n = static_cast<int>(rng() % 8);
            for (int k = 0; k < n; ++k) {
                char32_t c = alphabet[rng() % alphabet.size()];
                // Neither character has a Windows-1252 byte and would enter the file as an ASCII
                // reference, so é takes its place.
                if (mark == "cp1252" && (c == U'\u2192' || c == U'\U0001F600')) c = U'\u00E9';
                append_utf8(text, c);
            }
            // The last line gets a break about half the time, which covers both values of the
            // trailing-break flag.
            if (l + 1 < lines || rng() % 2) text += br;
        }
        std::string bytes;
        if (mark == "le" || mark == "be") {
            bytes = utf16_with_bom(text, mark == "be");
        } else if (mark == "cp1252") {
            DecodedText as_cp1252;
            as_cp1252.encoding = TextEncoding::Windows1252;
            // With the flag false, encode_text would drop a final newline from the generated text.
            as_cp1252.trailing_line_break = true;
            // E9 opens a three-byte UTF-8 sequence that the end of the file cuts short. Without
            // it, an ASCII-only text would decode as UTF-8 and the round would not test
            // Windows-1252.
            bytes = encode_text(text, as_cp1252) + "\xE9";  // one byte that is not UTF-8
        } else {
            bytes = mark + text;
        }
        const auto r = decode_text_bytes(bytes);
        ASSERT_TRUE(std::holds_alternative<DecodedText>(r)) << round;
        const DecodedText& d = std::get<DecodedText>(r);
        EXPECT_FALSE(d.mixed_line_endings) << round;
        // Only what the decoder recorded in `d` guides the save. It holds a single line ending, so
        // a file with mixed breaks could not come back unchanged.
        EXPECT_EQ(encode_text(d.text, d), bytes) << "round " << round;
    }
}

}  // namespace
}  // namespace tf
