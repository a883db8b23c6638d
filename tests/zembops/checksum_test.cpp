/*
 * Checks SHA-256 hashing of files, the ".sha256" side files and the parser that finds a digest in
 * text, against values known beforehand. The file tests write into a temporary directory, hash
 * what they wrote and compare it as lower-case hex, so a mismatch prints readable text. One test
 * carries a digest through the whole circle: hashed from a file, written to its side file and
 * parsed back. The cancellable variant wraps its result in a further optional, so a cancel and a
 * failure stay apart.
 */
#include "zembops/checksum/checksum.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/language_guard.h"
#include "support/library_file_guard.h"
#include "zembops/checksum/libcrypto_loader.h"

#include "zembops_test_util.h"

using namespace zembops;
namespace fs = std::filesystem;

namespace {
// The SHA-256 of no bytes at all; the next constant is that of the three bytes "abc". Both are
// lower case because they are compared as text with the output of hex_lower.
const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Dereferences the parse result unchecked, so the argument must hold a valid digest.
Digest digest_of(const std::string& hex) { return *parse_sha256_text(hex); }
}  // namespace

TEST(Sha256File, HashesKnownContents) {
    zt::TempDir t;
    zt::write_file(t / "abc", "abc");
    zt::write_file(t / "empty", "");
    EXPECT_EQ(hex_lower(*sha256_file(t / "abc")), kAbc);
    EXPECT_EQ(hex_lower(*sha256_file(t / "empty")), kEmpty);
}

TEST(Sha256File, AFileLargerThanTheBufferMatchesTheWholeDigest) {
    zt::TempDir t;
    // 2.5 MiB of one byte: crosses two buffer boundaries
    zt::write_file(t / "big", std::string((5 << 20) / 2, 'a'));
    auto d = sha256_file(t / "big");
    // An ASSERT, since the line below dereferences d and must not run on an error.
    ASSERT_TRUE(d.has_value());
    // the SHA-256 of 2,621,440 'a' bytes, as Python's hashlib gives it
    EXPECT_EQ(hex_lower(*d), "b19fda75b6c96f0cd6a27a6c371352dbe76e5a5f4ac1a10fb1352df725eb04be");
}

TEST(Sha256File, AMissingFileIsAnError) {
    auto d = sha256_file("/definitely/not/here");
    ASSERT_FALSE(d.has_value());
    // The system's own code in the text ("(os error 2)" on Linux, "(os error 3)", a missing
    // path, on Windows); the kind of failure is the same everywhere.
    EXPECT_NE(d.error().text.find("(os error "), std::string::npos) << d.error().text;
    EXPECT_EQ(d.error().os_code, ENOENT) << d.error().text;
}

// The digest library is opened when the first file is hashed: without it a checksum is
// the load error in the user's language, never a digest, and nothing is left open.
TEST(Sha256File, WithoutItsLibraryAChecksumGivesTheLoadErrorAndNoDigest) {
    zt::TempDir t;
    zt::write_file(t / "abc", "abc");
    // Each pair is a language number and the start of the message in that language. Only the start
    // is compared; what follows the colon is left open.
    const std::pair<std::uint8_t, std::string> cases[] = {{1, "Cannot load libtf-absent-crypto.so.3: "},
                                                          {0, "Impossible de charger libtf-absent-crypto.so.3 : "}};
    for (const auto& [language, starts] : cases) {
        tf::test::LanguageGuard lang(language);
        // Lives for one pass of the loop, so the real library name is back before the last check
        // of the test.
        tf::test::LibraryFileGuard missing(tf::libcrypto_library(), "libtf-absent-crypto.so.3");
        auto d = sha256_file(t / "abc");
        ASSERT_FALSE(d.has_value());
        EXPECT_TRUE(d.error().text.starts_with(starts)) << d.error().text;
        std::atomic<bool> cancel{false};
        // The outer optional tells whether the work ran to its end, the inner value whether it
        // succeeded. With the flag clear, a failed load must therefore give a filled outer value
        // holding an error.
        auto c = sha256_file_cancellable(t / "abc", cancel);
        ASSERT_TRUE(c.has_value());
        ASSERT_FALSE(c->has_value());
        EXPECT_TRUE(c->error().text.starts_with(starts)) << c->error().text;
    }
    // An earlier failed load must not stick: the same file hashes normally once the library can be
    // found again.
    EXPECT_EQ(hex_lower(*sha256_file(t / "abc")), kAbc);
}

TEST(Sha256File, CancellableStopsWhenTheFlagIsSet) {
    zt::TempDir t;
    zt::write_file(t / "abc", "abc");
    // Set before the call, so even a three-byte file must be stopped. The same flag is then
    // cleared and used again.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(sha256_file_cancellable(t / "abc", cancel).has_value());
    cancel = false;
    auto r = sha256_file_cancellable(t / "abc", cancel);
    ASSERT_TRUE(r.has_value());
    // The first star takes off the cancel layer, the second the result layer.
    EXPECT_EQ(hex_lower(**r), kAbc);
}

TEST(Sidecar, TheSuffixGoesAfterTheWholeName) {
    // Replacing the extension instead would give archive.tar.sha256 and lose the ".gz".
    EXPECT_EQ(sidecar_path("/x/archive.tar.gz"), fs::path("/x/archive.tar.gz.sha256"));
    EXPECT_EQ(sidecar_path("a.txt"), fs::path("a.txt.sha256"));
}

TEST(Sidecar, AnEmptyFilesSideFileHoldsTheEmptyDigestTwoSpacesTheNameAndALineFeed) {
    zt::TempDir t;
    zt::write_file(t / "e.bin", "");
    ASSERT_TRUE(write_sidecar(t / "e.bin", *sha256_file(t / "e.bin")).has_value());
    EXPECT_EQ(zt::read_file(t / "e.bin.sha256"), kEmpty + "  e.bin\n");
}

TEST(Sidecar, AnExistingSideFileIsReplaced) {
    zt::TempDir t;
    zt::write_file(t / "a.sha256", "a much longer old content that must disappear entirely\n");
    // The file "a" itself does not exist here: a side file is made from the path and the digest
    // alone.
    ASSERT_TRUE(write_sidecar(t / "a", digest_of(kAbc)).has_value());
    EXPECT_EQ(zt::read_file(t / "a.sha256"), kAbc + "  a\n");
}

TEST(Sidecar, AnInvalidNameGetsReplacementCharacters) {
    zt::TempDir t;
    // The byte E9 followed by a dot is not valid UTF-8. In the text it becomes one U+FFFD, the
    // bytes EF BF BD, while the side file is still found on disk under the original bytes.
    fs::path bad = t / std::string("caf\xe9.txt");
    ASSERT_TRUE(write_sidecar(bad, digest_of(kAbc)).has_value());
    EXPECT_EQ(zt::read_file(sidecar_path(bad)), kAbc + "  caf\xEF\xBF\xBD.txt\n");
}

TEST(Sidecar, AWriteIntoAMissingFolderIsAnError) {
    EXPECT_FALSE(write_sidecar("/no/such/folder/f", digest_of(kAbc)).has_value());
}

TEST(Sidecar, WhatIsWrittenReadsBack) {
    zt::TempDir t;
    zt::write_file(t / "f", "abc");
    auto d = *sha256_file(t / "f");
    ASSERT_TRUE(write_sidecar(t / "f", d).has_value());
    // Comparing with an optional checks in one step that a digest was found and that it is the
    // same one.
    EXPECT_EQ(parse_sha256_text(zt::read_file(t / "f.sha256")), std::optional<Digest>(d));
}

TEST(ParseSha256, ReadsTheLineOfThisModule) { EXPECT_EQ(hex_lower(*parse_sha256_text(kAbc + "  name.txt\n")), kAbc); }

TEST(ParseSha256, DropsLeadingStars) {
    EXPECT_EQ(hex_lower(*parse_sha256_text("*" + kAbc)), kAbc);
    EXPECT_EQ(hex_lower(*parse_sha256_text("***" + kAbc + " *file")), kAbc);
}

TEST(ParseSha256, FindsTheDigestAfterOtherWords) {
    // The words "SHA256", "(file.iso)" and "=" are passed over because none of them is 64 hex
    // digits.
    EXPECT_EQ(hex_lower(*parse_sha256_text("SHA256 (file.iso) = " + kAbc)), kAbc);
}

TEST(ParseSha256, AcceptsUpperCaseAndWritesLowerCase) {
    std::string upper = kAbc;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto d = parse_sha256_text(upper);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(hex_lower(*d), kAbc);
}

TEST(ParseSha256, WrongLengthsAndNonHexTokensArePassedOver) {
    // One digit short, one too many, and the right length with a last character that is not hex,
    // so each of the two conditions is tried alone.
    std::string t63 = kAbc.substr(0, 63), t65 = kAbc + "0", nonhex = kAbc.substr(0, 63) + "g";
    EXPECT_FALSE(parse_sha256_text(t63).has_value());
    EXPECT_FALSE(parse_sha256_text(t65).has_value());
    EXPECT_FALSE(parse_sha256_text(nonhex).has_value());
    // The good digest differs from the one the bad tokens are cut from, so accepting part of a bad
    // token would show.
    EXPECT_EQ(hex_lower(*parse_sha256_text(t63 + " " + t65 + " " + nonhex + " " + kEmpty)), kEmpty);
}

TEST(ParseSha256, AnyUnicodeWhiteSpaceSeparates) {
    // no-break space and ideographic space around the digest
    EXPECT_EQ(hex_lower(*parse_sha256_text("x\xC2\xA0" + kAbc + "\xE3\x80\x80name")), kAbc);
    EXPECT_EQ(hex_lower(*parse_sha256_text("\t\r\n" + kAbc + "\v\f")), kAbc);
}

TEST(ParseSha256, NoTokenNoDigest) {
    EXPECT_FALSE(parse_sha256_text("").has_value());
    EXPECT_FALSE(parse_sha256_text("   \n ").has_value());
    EXPECT_FALSE(parse_sha256_text("hello world").has_value());
}

TEST(HexLower, ZeroPadsEachByte) {
    Digest d{};
    // A value below 0x10 needs its leading zero: "0a", not "a". Bytes 0 and 31 are the two ends of
    // the 64 characters.
    d[0] = 0x0a;
    d[31] = 0xff;
    auto h = hex_lower(d);
    EXPECT_EQ(h.size(), 64u);
    EXPECT_EQ(h.substr(0, 2), "0a");
    EXPECT_EQ(h.substr(62), "ff");
}
