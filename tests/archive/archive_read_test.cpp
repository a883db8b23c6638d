// Reading archive indexes and streaming members, zip and 7z, on fixtures made by the
// tools people make archives with; damaged copies of them never crash the reader.
#include "archive/archive_read.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/compression_loaders.h"
#include "archive/libarchive_loader.h"
#include "archive_read_support.h"
#include "support/files.h"
#include "support/language_guard.h"
#include "support/library_file_guard.h"
#include "util/lang.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::fx;
using test::index_of;
using test::kMay6;
using test::member;
using test::Read;
using test::read_file;

// The extension is compared without regard to case and taken from the last path component only:
// "x.Zip" is a zip, while "archive.zip.part" ends in ".part" and has no kind. A name that is
// nothing but an extension (".zip"), a path with a trailing slash and a name ending in a dot have
// no kind either.
TEST(ArchiveKind, ByTheExtensionOfTheLastComponentAlone) {
    struct Case {
        const char* path;
        std::optional<ArchiveKind> kind;
    };
    const Case cases[] = {
        {"/d/Backup.ZIP", ArchiveKind::Zip},
        {"/d/photos.7Z", ArchiveKind::SevenZip},
        {"x.Zip", ArchiveKind::Zip},
        {"/d/data.tar.gz", std::nullopt},
        {"/d/archive.zip.part", std::nullopt},
        {"/d/.zip", std::nullopt},
        {"/d/zip", std::nullopt},
        {"/d/x.zip/", std::nullopt},
        {"/d/..", std::nullopt},
        {"/d/a.7z.", std::nullopt},
        {"/a.b/c", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(archive_kind_of(c.path), c.kind) << c.path;
}

// Two shapes count as parts: a ".7z" or ".zip" name followed by at least three digits
// ("name.ZIP.1000" passes, "name.7z.01" does not), and ".z" followed by at least two digits
// ("name.z01" passes, "name.z1" does not). Both need something before the archive extension, so
// "/d/.z01" and "/d/.7z.001" are ordinary names.
TEST(ArchiveKind, PartsOfMultiVolumeSetsAreKnownByName) {
    struct Case {
        const char* path;
        bool part;
    };
    const Case cases[] = {
        {"/d/name.7z.001", true}, {"/d/Name.7Z.002", true}, {"/d/name.zip.001", true},  {"/d/name.ZIP.1000", true},
        {"/d/name.z01", true},    {"/d/NAME.Z12", true},    {"/d/a.b.zip.003", true},   {"/d/name.7z", false},
        {"/d/name.zip", false},   {"/d/name.001", false},   {"/d/name.tar.001", false}, {"/d/name.7z.01", false},
        {"/d/name.z1", false},    {"/d/name.zx1", false},   {"/d/.z01", false},         {"/d/name.7z.001x", false},
        {"/d/.7z.001", false},    {"/d/name.z01/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_multi_volume_archive_name(c.path), c.part) << c.path;
    // The text follows the flag at the moment of the call, 1 for English and 0 for French. The
    // flag is global and this test has no fixture to set it, so the last line of the test puts
    // English back.
    ui_language_flag = 1;
    EXPECT_EQ(multi_volume_archive_text(), "Multi-volume archives are not supported.");
    ui_language_flag = 0;
    EXPECT_EQ(multi_volume_archive_text(), "Les archives en plusieurs volumes ne sont pas prises en charge.");
    ui_language_flag = 1;
}

// The rows stand in archive order and both "dup.txt" entries stay, told apart by their sizes 5 and
// 6. Folders lose their trailing slash and carry is_dir instead, a leading slash is dropped, and a
// backslash becomes a slash: "dir\file.txt" is listed as "dir/file.txt".
TEST_F(ArchiveRead, ZipIndexKeepsOrderAndDuplicatesWithNormalisedNames) {
    const std::vector<ArchiveIndexEntry> want = {
        {"a/b/c.txt", 4, kMay6, false}, {"docs", 0, kMay6, true},          {"docs/x.txt", 1, kMay6, false},
        {"top.txt", 3, kMay6, false},   {"dir/file.txt", 9, kMay6, false}, {"dup.txt", 5, kMay6, false},
        {"dup.txt", 6, kMay6, false},   {"b.txt", 4, kMay6, false},        {".hidden", 1, kMay6, false},
        {"empty.txt", 0, kMay6, false},
    };
    EXPECT_EQ(index_of(fx("tree.zip")), want);  // the member "/" is left out
}

// Each compression method is read through the same streaming call and compared with a payload file
// kept beside the archives. The payloads must stay larger than one piece of the reader, or the
// check on the number of pieces fails even though the bytes are right.
TEST_F(ArchiveRead, EveryMethodStreamsByteExactInPieces) {
    struct Case {
        const char* archive;
        const char* member;
        const char* payload;
    };
    const Case cases[] = {
        {"methods.zip", "stored.bin", "methods.payload"}, {"methods.zip", "deflate.bin", "methods.payload"},
        {"methods.zip", "bzip2.bin", "methods.payload"},  {"methods.zip", "lzma.bin", "methods.payload"},
        {"zstd_xz.zip", "zstd.bin", "zstd.payload"},      {"zstd_xz.zip", "xz.bin", "xz.payload"},
        {"bzip2.zip", "big.txt", "methods.payload"},      {"photos.7Z", "big.txt", "methods.payload"},
    };
    for (const Case& c : cases) {
        const Read r = member(fx(c.archive), c.member);
        ASSERT_TRUE(r.bytes) << c.archive << " " << c.member << ": " << r.error;
        // The comparison sits inside EXPECT_TRUE so that a mismatch reports the archive and member
        // names and does not print two whole payloads.
        EXPECT_TRUE(*r.bytes == read_file(fx(c.payload))) << c.archive << " " << c.member;
        EXPECT_GT(r.pieces, 1) << c.member;  // never handed whole
    }
}

// Each decompressor's library is opened when a member needs it: without it that member
// gives the load error in the user's language, the index and the members of the other
// methods still read, and once the library is back the member reads whole.
TEST_F(ArchiveRead, WithoutItsLibraryAMemberGivesTheLoadErrorAndTheOthersStillRead) {
    // The library is held by reference, so the guard below changes the very object that the loader
    // function hands out and not a copy of it.
    struct Case {
        platform::LazyLibrary& library;
        const char* absent;
        const char* archive;
        const char* member;
        const char* payload;
        const char* other;  // a member of the same archive that needs another library or none
    };
    // The other member must not depend on the library taken away. LZMA and XZ members share one
    // library, so the XZ row uses the Zstandard member as its other. The 7z row has none, because
    // without its library not even the index can be read.
    const Case cases[] = {
        {bzip2_library(), "libtf-absent-bz2.so.1.0", "methods.zip", "bzip2.bin", "methods.payload", "deflate.bin"},
        {lzma_library(), "libtf-absent-lzma.so.5", "methods.zip", "lzma.bin", "methods.payload", "bzip2.bin"},
        {lzma_library(), "libtf-absent-lzma.so.5", "zstd_xz.zip", "xz.bin", "xz.payload", "zstd.bin"},
        {zstd_library(), "libtf-absent-zstd.so.1", "zstd_xz.zip", "zstd.bin", "zstd.payload", "xz.bin"},
        {libarchive_library(), "libtf-absent-archive.so.13", "photos.7Z", "big.txt", "methods.payload", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + c.member);
        // Only the start of the message is compared: the sentence in the user's language and the
        // file name that was tried, as in "Cannot load libtf-absent-bz2.so.1.0: ". What follows
        // the colon is left open. The French form has a space before the colon.
        const std::pair<std::uint8_t, std::string> languages[] = {
            {1, std::string("Cannot load ") + c.absent + ": "},
            {0, std::string("Impossible de charger ") + c.absent + " : "}};
        for (const auto& [language, starts] : languages) {
            // Both guards live for one pass of the inner loop. The library and the language are
            // therefore back before the next language is tried, and before the last read of the
            // case below.
            test::LanguageGuard lang(language);
            test::LibraryFileGuard missing(c.library, c.absent);
            const Read r = member(fx(c.archive), c.member);
            EXPECT_FALSE(r.bytes);
            EXPECT_FALSE(r.sink_failed);
            EXPECT_TRUE(r.error.starts_with(starts)) << r.error;
            if (c.other) {
                const Read other = member(fx(c.archive), c.other);
                EXPECT_TRUE(other.bytes) << other.error;
            } else {
                // The index of a 7z archive fails with the same load error as its member, where a
                // zip index still reads without the decompressors. The assertion comes first
                // because error() is meaningful only on a failed result.
                auto index = read_archive_index(fx(c.archive), ArchiveKind::SevenZip);
                ASSERT_FALSE(index);
                EXPECT_TRUE(index.error().text.starts_with(starts)) << index.error().text;
            }
        }
        // The guards are gone here, so the same member must now read whole. This fails if a failed
        // load were remembered and not tried again.
        const Read r = member(fx(c.archive), c.member);
        ASSERT_TRUE(r.bytes) << r.error;
        EXPECT_TRUE(*r.bytes == read_file(fx(c.payload)));
    }
}

// A member can be asked for by the name stored in the archive or by the one the index shows:
// "/top.txt" and "top.txt" give the same bytes, as do the backslash and slash forms of
// "dir/file.txt". Case matters, so "Top.txt" is not found, and of two members with one name the
// first is read.
TEST_F(ArchiveRead, LookupTakesStoredThenNormalisedNames) {
    struct Case {
        const char* archive;
        const char* name;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"tree.zip", "/top.txt", "top"},
        {"tree.zip", "top.txt", "top"},
        {"tree.zip", "dir\\file.txt", "backslash"},
        {"tree.zip", "dir/file.txt", "backslash"},
        {"tree.zip", "dup.txt", "first"},
        {"tree.zip", "empty.txt", ""},
        {"tree.zip", "Top.txt", std::nullopt},
        {"tree.zip", "gone.txt", std::nullopt},
        {"photos.7Z", "\xc3\xa9t\xc3\xa9.txt", "summer"},
        {"photos.7Z", "2019/winter/snow.txt", "cold"},
        {"photos.7Z", "empty.txt", ""},
        {"photos.7Z", "gone.txt", std::nullopt},
        {"zip64.zip", "one.txt", "first member"},
    };
    for (const Case& c : cases) {
        const Read r = member(fx(c.archive), c.name);
        // Optionals are compared here, so an empty member (an empty string) and a missing one (no
        // value) are different results. A reader that reported "empty.txt" as not found would
        // fail.
        EXPECT_EQ(r.bytes, c.bytes) << c.archive << " " << c.name << ": " << r.error;
        if (!c.bytes) {
            EXPECT_FALSE(r.sink_failed);
            EXPECT_NE(r.error.find("no member named"), std::string::npos) << r.error;
        }
    }
}

// The sizes are checked in the index and again by a read. "first member", the content that the
// lookup test expects of "one.txt", is 12 bytes long.
TEST_F(ArchiveRead, Zip64RecordsAreRead) {
    const auto idx = index_of(fx("zip64.zip"));
    ASSERT_EQ(idx.size(), 2u);
    EXPECT_EQ(idx[0].name, "one.txt");
    EXPECT_EQ(idx[0].size, 12u);
    EXPECT_EQ(idx[1].name, "two/three.txt");
    EXPECT_EQ(idx[1].size, 5000u);
    EXPECT_EQ(member(fx("zip64.zip"), "two/three.txt").bytes->size(), 5000u);
}

// The first two names are stored in CP437 and the third in UTF-8, since its check mark has no
// CP437 code. One archive can mix both, so the encoding has to be settled for each member and not
// once for the file.
TEST_F(ArchiveRead, Cp437NamesReadRightBesideUtf8Names) {
    const auto idx = index_of(fx("cp437.zip"));
    ASSERT_EQ(idx.size(), 3u);
    EXPECT_EQ(idx[0].name, "caf\xc3\xa9.txt");
    // The literal is split because a hex escape takes as many hex digits as follow it: written in
    // one piece, the "a" after \x91 would be read as part of the escape.
    EXPECT_EQ(idx[1].name,
              "\xc3\x91"
              "and\xc3\xba/\xc3\x9f.txt");
    EXPECT_EQ(idx[2].name, "\xc3\xa9t\xc3\xa9\xe2\x9c\x93.txt");
    EXPECT_EQ(member(fx("cp437.zip"), "caf\xc3\xa9.txt").bytes, "cafe");
}

TEST_F(ArchiveRead, NamesWithoutTheFlagAreUtf8UnlessMadeOnAnOemCodePageHost) {
    // The names are what a reader should see after decoding. In UTF-8 an e acute is the two bytes
    // C3 A9. Taken as CP437, those bytes are two separate symbols, and each of them becomes three
    // bytes of UTF-8 in ete_cp437.
    const std::string ete = "\xc3\xa9t\xc3\xa9.txt";
    const std::string nihongo = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt";
    const std::string cafe = "caf\xc3\xa9.txt";                                             // CP437 0x82
    const std::string ete_cp437 = "\xe2\x94\x9c\xe2\x8c\x90t\xe2\x94\x9c\xe2\x8c\x90.txt";  // C3 A9 in CP437
    struct Case {
        const char* archive;
        std::vector<std::string> names;
    };
    // The host recorded in the archive decides how unflagged bytes are read. The last row shows
    // the fallback on Unix: a lone 0x82 is not valid UTF-8, so it is taken as CP437 and gives e
    // acute, while C3 A9 is valid and stays UTF-8.
    const Case cases[] = {
        {"names_zip.zip", {ete, nihongo}},      // UTF-8 bytes, no flag, made on Unix
        {"names_bsdtar.zip", {ete, nihongo}},   // the same
        {"names_python.zip", {ete, nihongo}},   // the UTF-8 flag
        {"names_dos.zip", {cafe, ete_cp437}},   // MS-DOS: CP437 even where the bytes are valid UTF-8
        {"names_ntfs.zip", {cafe, ete_cp437}},  // NTFS
        {"names_vfat.zip", {cafe, ete_cp437}},  // VFAT
        {"names_unix.zip", {cafe, ete}},        // Unix: CP437 only where the bytes are no UTF-8
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const ArchiveIndexEntry& e : index_of(fx(c.archive))) got.push_back(e.name);
        EXPECT_EQ(got, c.names) << c.archive;
        // Reading each member by its decoded name proves that the lookup decodes names the same
        // way as the index. If the two differed, a listed row could not be opened.
        for (const std::string& name : c.names)
            EXPECT_TRUE(member(fx(c.archive), name).bytes) << c.archive << " " << name;
    }
    EXPECT_EQ(member(fx("names_zip.zip"), nihongo).bytes, "nihongo");
}

// One encrypted member is enough to fail the whole index, with an error that names the member, so
// no partial list is returned. Reading that member directly fails as well.
TEST_F(ArchiveRead, AnEncryptedZipMemberFailsTheIndex) {
    auto r = read_archive_index(fx("secret.zip"), ArchiveKind::Zip);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "encrypted member \"plain.txt\"");
    EXPECT_FALSE(member(fx("secret.zip"), "plain.txt").bytes);
    // The flag stays at 0 when the test ends; SetUp of the fixture sets it to 1 again before the
    // next ArchiveRead test.
    ui_language_flag = 0;
    EXPECT_EQ(read_archive_index(fx("secret.zip"), ArchiveKind::Zip).error().text, "membre chiffre \"plain.txt\"");
}

TEST_F(ArchiveRead, SevenZipIndexHasFoldersEmptyFilesAndUtf8Names) {
    const auto idx = index_of(fx("photos.7Z"));
    // Entries are looked up by name so that the test does not depend on their order in the
    // archive. The pointer refers into idx and is null when the name is absent, which is why each
    // use below follows an ASSERT_TRUE.
    auto find = [&](std::string_view n) -> const ArchiveIndexEntry* {
        for (const auto& e : idx)
            if (e.name == n) return &e;
        return nullptr;
    };
    ASSERT_TRUE(find("\xc3\xa9t\xc3\xa9.txt"));
    EXPECT_EQ(find("\xc3\xa9t\xc3\xa9.txt")->size, 6u);
    ASSERT_TRUE(find("emptydir"));
    EXPECT_TRUE(find("emptydir")->is_dir);
    ASSERT_TRUE(find("2019/summer/beach.txt"));
    EXPECT_TRUE(find("2019/summer/beach.txt")->modified);
    ASSERT_TRUE(find("empty.txt"));
    // An empty file and an empty folder both have no data, so size alone cannot tell them apart
    // and is_dir has to.
    EXPECT_EQ(find("empty.txt")->size, 0u);
    EXPECT_FALSE(find("empty.txt")->is_dir);
}

// Two degrees of locking are covered. With locked headers the names themselves are unreadable, so
// the index and a member read both fail with the reader's own text. With locked data the index
// still reads and only the member fails.
TEST_F(ArchiveRead, LockedSevenZipArchivesFailWithTheReadersText) {
    auto headers = read_archive_index(fx("headers_locked.7z"), ArchiveKind::SevenZip);
    ASSERT_FALSE(headers);
    EXPECT_EQ(headers.error().text, "encrypted 7z archive: no password can be given");
    EXPECT_EQ(member(fx("headers_locked.7z"), "empty.txt").error, "encrypted 7z archive: no password can be given");
    ui_language_flag = 0;
    EXPECT_EQ(read_archive_index(fx("headers_locked.7z"), ArchiveKind::SevenZip).error().text,
              "archive 7z chiffree : aucun mot de passe ne peut etre donne");
    ui_language_flag = 1;
    ASSERT_TRUE(read_archive_index(fx("data_locked.7z"), ArchiveKind::SevenZip));
    const Read r = member(fx("data_locked.7z"), "2019/summer/beach.txt");
    // The exact wording is not fixed for this case; it is enough that the failure carries some
    // text to show.
    EXPECT_FALSE(r.bytes);
    EXPECT_FALSE(r.error.empty());
}

// The message has to name the method, so that the user learns what is lacking and not just that
// the read failed. sink_failed stays false because the failure lies in reading, not in the
// receiver of the bytes.
TEST_F(ArchiveRead, AMemberBehindAMethodTheLibraryLacksNamesTheMethod) {
    for (const auto& [archive, method] :
         {std::pair{"arm64.7z", "ARM64"}, std::pair{"riscv.7z", "RISC-V"}, std::pair{"zstd.7z", "Zstandard"}}) {
        const Read r = member(fx(archive), "part1.bin");
        EXPECT_FALSE(r.bytes) << archive;
        EXPECT_EQ(r.error, std::string("unsupported 7z compression method: ") + method);
        EXPECT_FALSE(r.sink_failed);
    }
}

// "data.tar.gz" is never created, yet the error is about the format and not about a missing file:
// the kind is judged from the name before the file matters. The index must also fail on a folder,
// a missing file and a file of no bytes, whatever their extension says.
TEST_F(ArchiveRead, OtherKindsAndSpecialFilesAreRefused) {
    const Read other = member(tmp_ / "data.tar.gz", "x");
    EXPECT_EQ(other.error, "Unsupported archive format.");
    ui_language_flag = 0;
    EXPECT_EQ(member(tmp_ / "data.tar.gz", "x").error, "Format d'archive non pris en charge.");
    ui_language_flag = 1;
    fs::create_directories(tmp_ / "folder.zip");
    EXPECT_FALSE(read_archive_index(tmp_ / "folder.zip", ArchiveKind::Zip));
    EXPECT_FALSE(read_archive_index(tmp_ / "missing.zip", ArchiveKind::Zip));
    test::write_file(tmp_ / "empty.zip", "");
    EXPECT_FALSE(read_archive_index(tmp_ / "empty.zip", ArchiveKind::Zip));
}

// The members of the intact archive, read once for all its damaged copies: a name it
// cannot read (a damaged name of a copy) has no bytes.
class IntactMembers {
public:
    explicit IntactMembers(fs::path archive) : archive_(std::move(archive)) {}
    // Reads a member on first request and keeps the result, failures included, so the many damaged
    // copies do not repeat the work. The returned reference stays valid while further names are
    // added, because a map does not move its elements.
    const Read& operator()(const std::string& name) {
        auto it = read_.find(name);
        if (it == read_.end()) it = read_.emplace(name, member(archive_, name)).first;
        return it->second;
    }

private:
    fs::path archive_;
    std::map<std::string, Read> read_;
};

// Every member of every damaged copy either fails with a text or reads exactly the bytes
// of the intact archive: damage never passes for data.
void check_damaged_copy(IntactMembers& intact, const fs::path& copy, ArchiveKind kind) {
    // A copy whose index cannot be read passes as long as the failure has a text. An index that
    // can still be read puts each of its files through the member check below.
    auto idx = read_archive_index(copy, kind);
    if (!idx) {
        EXPECT_FALSE(idx.error().text.empty());
        return;
    }
    for (const ArchiveIndexEntry& e : *idx) {
        if (e.is_dir) continue;
        const Read got = member(copy, e.name);
        if (!got.bytes) {
            EXPECT_FALSE(got.error.empty());
            continue;
        }
        const Read& want = intact(e.name);
        // With no bytes from the intact archive there is nothing to compare. That happens when the
        // damage changed a name in the index, so that the intact archive has no member called
        // that.
        if (want.bytes) EXPECT_TRUE(*got.bytes == *want.bytes) << copy << " " << e.name;
    }
}

TEST_F(ArchiveRead, TruncatedAndFlippedCopiesNeverCrashNorPassForData) {
    struct Source {
        const char* name;
        ArchiveKind kind;
    };
    const Source sources[] = {{"methods.zip", ArchiveKind::Zip},
                              {"zstd_xz.zip", ArchiveKind::Zip},
                              {"zip64.zip", ArchiveKind::Zip},
                              {"tree.zip", ArchiveKind::Zip},
                              {"photos.7Z", ArchiveKind::SevenZip}};
    // Numbers the cut and flipped copies across all sources, so no file name is used twice. Each
    // source makes 9 cuts and 24 flips, so the second one starts at 33.
    int n = 0;
    for (const Source& s : sources) {
        const std::string bytes = read_file(fx(s.name));
        IntactMembers intact(fx(s.name));
        // The extension must fit the source, because a member read is given no kind and judges the
        // copy by its name alone.
        const std::string ext = s.kind == ArchiveKind::Zip ? ".zip" : ".7z";
        const std::size_t size = bytes.size();
        // The cuts cluster around 22 bytes, the length of a zip end record without a comment: one
        // byte short of it, exactly that much, and the same distances from the end of the file. A
        // fixture must have at least 23 bytes, or size - 23 wraps round to a huge count and the
        // copy is not cut at all.
        for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{21}, std::size_t{22}, size / 3, size / 2,
                                size - 23, size - 22, size - 1}) {
            const fs::path copy = tmp_ / ("cut" + std::to_string(n++) + ext);
            test::write_file(copy, bytes.substr(0, cut));
            check_damaged_copy(intact, copy, s.kind);
        }
        // Spreads 24 single-byte changes evenly over the file. For 1000 bytes they fall at 40, 80
        // and so on up to 960, so the position stays inside the file. The XOR with a nonzero value
        // guarantees that the byte really changes.
        for (int k = 1; k <= 24; ++k) {
            std::string flipped = bytes;
            const std::size_t at = size * static_cast<std::size_t>(k) / 25;
            flipped[at] = static_cast<char>(flipped[at] ^ 0x5a);
            const fs::path copy = tmp_ / ("flip" + std::to_string(n++) + ext);
            test::write_file(copy, flipped);
            check_damaged_copy(intact, copy, s.kind);
        }
    }
}

// Both strings are given their length of 22 because they contain zero bytes; built from the
// literal alone, each would end after its first four bytes. The claims in the record have to be
// checked against the real size of the file, which here holds nothing but the record.
TEST_F(ArchiveRead, ForgedDirectoryCountsAreRefused) {
    // An end record that claims 65535 members in a directory of 46 bytes, and one whose
    // directory lies beyond the file.
    std::string forged("PK\x05\x06\0\0\0\0\xff\xff\xff\xff\x2e\0\0\0\0\0\0\0\0\0", 22);
    test::write_file(tmp_ / "count.zip", forged);
    EXPECT_FALSE(read_archive_index(tmp_ / "count.zip", ArchiveKind::Zip));
    std::string beyond("PK\x05\x06\0\0\0\0\x01\0\x01\0\xff\xff\0\0\0\0\0\0\0\0", 22);
    test::write_file(tmp_ / "beyond.zip", beyond);
    EXPECT_FALSE(read_archive_index(tmp_ / "beyond.zip", ArchiveKind::Zip));
}

}  // namespace
}  // namespace tf
