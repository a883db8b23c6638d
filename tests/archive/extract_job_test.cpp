// Whole-archive extraction on the build's fixtures: names without the UTF-8 flag are
// written as they read, archives of no kind or unreadable end with one error, folders
// of MS-DOS zips, and 7z methods the library lacks.
#include "archive/extract_job.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_read.h"
#include "extract_job_support.h"
#include "support/archive_fixtures.h"
#include "support/files.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::JobMessages;
using test::read_file;
using test::tree_of;
using test::write_file;

// Each pass extracts into a folder named after its archive, so the tree it compares holds that
// archive's files alone. Comparing whole sets also fails on an extra or garbled name, not just on
// a missing one.
TEST_F(ExtractJob, UnflaggedUtf8NamesAreWrittenAsTheyRead) {
    for (const char* archive : {"names_zip.zip", "names_bsdtar.zip", "names_python.zip"}) {
        const fs::path dest = tmp_ / archive;
        const JobMessages m = extract(test::archive_fixtures() / archive, dest);
        EXPECT_EQ(m.finished().files_done, 2u) << archive;
        EXPECT_EQ(tree_of(dest),
                  (std::set<std::string>{"\xc3\xa9t\xc3\xa9.txt", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt"}))
            << archive;
    }
    // Here the byte content is looked up under the UTF-8 spelling of the name, so a name decoded
    // another way would make the read fail to match.
    const JobMessages m = extract(test::archive_fixtures() / "names_dos.zip", tmp_ / "dos");
    EXPECT_EQ(read_file(tmp_ / "dos/caf\xc3\xa9.txt"), "cafe");
}

TEST_F(ExtractJob, ArchivesOfNoKindOrUnreadableEndWithOneErrorAndNoStarted) {
    write_file(tmp_ / "notes.txt", "x");
    write_file(tmp_ / "junk.zip", "this is not a zip archive at all");
    // "missing.zip" is deliberately not written above, so the three passes cover a wrong kind, a
    // broken zip and a file that cannot be opened.
    for (const char* name : {"notes.txt", "junk.zip", "missing.zip"}) {
        const JobMessages m = extract(tmp_ / name, tmp_ / "out");
        // Two messages in all: the error and the finish. The ASSERTs stop the test before
        // errors()[0] could index an empty list.
        ASSERT_EQ(m.all.size(), 2u) << name;
        EXPECT_FALSE(m.started()) << name;
        ASSERT_EQ(m.errors().size(), 1u);
        EXPECT_EQ(m.errors()[0].path, tmp_ / name);
        if (std::string(name) == "notes.txt") {
            EXPECT_EQ(m.errors()[0].error, "Unsupported archive format (zip or 7z only).");
        }
        EXPECT_EQ(m.finished().files_done, 0u);
        EXPECT_EQ(m.finished().error_count, 1u);
    }
    // All three passes share this destination, so one check after the loop shows that none of them
    // created it.
    EXPECT_FALSE(fs::exists(tmp_ / "out"));
}

// One stored member of a hand-written zip: its name as stored, "version made by" (the host
// in the high byte), the external attributes and the data.
struct LaidOutMember {
    std::string name;
    std::uint16_t made_by;
    std::uint32_t attributes;
    std::string data;
};

// Bitwise CRC-32 as zip stores it. Empty data gives ~0xFFFFFFFF = 0, the value the folder members
// carry.
std::uint32_t crc32_of(std::string_view data) {
    std::uint32_t c = 0xFFFFFFFFu;
    // Read as unsigned char, since a byte above 0x7F taken as signed would spread ones over the
    // upper bits of the sum.
    for (unsigned char b : data) {
        c ^= b;
        // The subtraction turns the low bit into a mask, all ones or zero, so the polynomial is
        // mixed in without a branch: c = 1 becomes 0xEDB88320, c = 2 becomes 1.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// The members stored one after another, their central directory and the end record, as
// tools on MS-DOS write them: no extra fields, DOS attributes in the low byte.
void write_laid_out_zip(const fs::path& path, const std::vector<LaidOutMember>& members) {
    std::string body, central;
    // Zip numbers are little-endian; writing byte by byte keeps the layout independent of the
    // host. 0x04034B50 comes out as 50 4B 03 04.
    auto u16 = [](std::string& out, unsigned v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto u32 = [&](std::string& out, std::uint32_t v) {
        u16(out, v & 0xFFFF);
        u16(out, v >> 16);
    };
    // DOS packing: the seconds count in steps of two, so 29 stands for 58, and the year counts
    // from 1980.
    const unsigned time = (13u << 11) | (45u << 5) | 29u, date = ((2024u - 1980u) << 9) | (5u << 5) | 6u;
    for (const LaidOutMember& m : members) {
        // Must be taken before this member is appended, as the central record points at the start
        // of the local header. "ABC/" takes 30 + 4 bytes, so the next member starts at 34.
        const std::uint32_t offset = static_cast<std::uint32_t>(body.size());
        const std::uint32_t crc = crc32_of(m.data), size = static_cast<std::uint32_t>(m.data.size());
        u32(body, 0x04034B50u);
        for (unsigned v : {20u, 0u, 0u, time, date}) u16(body, v);
        // Stored data is not compressed, so both sizes are the same number.
        for (std::uint32_t v : {crc, size, size}) u32(body, v);
        u16(body, static_cast<unsigned>(m.name.size()));
        u16(body, 0);
        body += m.name + m.data;
        u32(central, 0x02014B50u);
        // The braces widen made_by to unsigned, because the list needs a single element type.
        for (unsigned v : {unsigned{m.made_by}, 20u, 0u, 0u, time, date}) u16(central, v);
        for (std::uint32_t v : {crc, size, size}) u32(central, v);
        for (unsigned v : {static_cast<unsigned>(m.name.size()), 0u, 0u, 0u, 0u}) u16(central, v);
        u32(central, m.attributes);
        u32(central, offset);
        central += m.name;
    }
    std::string end;
    u32(end, 0x06054B50u);
    for (unsigned v : {0u, 0u, static_cast<unsigned>(members.size()), static_cast<unsigned>(members.size())})
        u16(end, v);
    u32(end, static_cast<std::uint32_t>(central.size()));
    // The directory's offset equals the body's length only because the body is written first and
    // the directory directly after it.
    u32(end, static_cast<std::uint32_t>(body.size()));
    u16(end, 0);
    write_file(path, body + central + end);
}

TEST_F(ExtractJob, FoldersMarkedOnlyByTheDosDirectoryAttributeAreFolders) {
    // The high byte is the host, 0 for MS-DOS and 3 for Unix; the low byte 20 means version 2.0.
    constexpr std::uint16_t kDos = 20, kUnix = (3 << 8) | 20;
    constexpr std::uint32_t kDirectory = 0x10, kArchived = 0x20;
    const fs::path zip = tmp_ / "old.zip";
    // "DEF" has no slash but has a member below it: written as an empty file, it would leave
    // "DEF/GHI.TXT" nowhere to go.
    write_laid_out_zip(zip, {
                                {"ABC/", kDos, kDirectory, ""},
                                {"DEF", kDos, kDirectory, ""},
                                {"DEF/GHI.TXT", kDos, kArchived, "ghi"},
                                {"JKL", kDos, kDirectory, ""},
                                {"MNO.TXT", kDos, kArchived, "mno"},
                                // Data under the attribute: kept as a file, nothing lost.
                                {"PQR", kDos, kDirectory, "pqr"},
                                // The attribute counts only for members made on MS-DOS.
                                {"STU", kUnix, kDirectory, ""},
                            });
    auto index = read_archive_index(zip, ArchiveKind::Zip);
    ASSERT_TRUE(index) << index.error().text;
    std::set<std::string> rows;
    // Index names carry no trailing slash for folders, so adding one here makes the rows
    // comparable with what tree_of returns.
    for (const ArchiveIndexEntry& e : *index) rows.insert(e.name + (e.is_dir ? "/" : ""));
    EXPECT_EQ(rows, (std::set<std::string>{"ABC/", "DEF/", "DEF/GHI.TXT", "JKL/", "MNO.TXT", "PQR", "STU"}));

    const JobMessages m = extract(zip, tmp_ / "out");
    EXPECT_TRUE(m.errors().empty()) << (m.errors().empty() ? "" : m.errors()[0].error);
    // The same set as the index gave: browsing and extraction have to agree on what is a folder.
    EXPECT_EQ(tree_of(tmp_ / "out"),
              (std::set<std::string>{"ABC/", "DEF/", "DEF/GHI.TXT", "JKL/", "MNO.TXT", "PQR", "STU"}));
    EXPECT_EQ(read_file(tmp_ / "out/DEF/GHI.TXT"), "ghi");
    EXPECT_EQ(read_file(tmp_ / "out/PQR"), "pqr");
}

TEST_F(ExtractJob, ASevenZipMethodTheLibraryLacksIsOneErrorForTheArchive) {
    struct Case {
        const char* archive;
        const char* english;
        const char* french;
    };
    const Case cases[] = {
        {"arm64.7z", "unsupported 7z compression method: ARM64",
         "methode de compression 7z non prise en charge : ARM64"},
        {"riscv.7z", "unsupported 7z compression method: RISC-V",
         "methode de compression 7z non prise en charge : RISC-V"},
        {"zstd.7z", "unsupported 7z compression method: Zstandard",
         "methode de compression 7z non prise en charge : Zstandard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const fs::path archive = test::archive_fixtures() / c.archive;
        // The headers read: the archive browses, its three files listed.
        auto index = read_archive_index(archive, ArchiveKind::SevenZip);
        ASSERT_TRUE(index) << index.error().text;
        EXPECT_EQ(index->size(), 3u);
        const fs::path dest = tmp_ / c.archive;
        const JobMessages m = extract(archive, dest);
        ASSERT_EQ(m.errors().size(), 1u);
        EXPECT_EQ(m.errors()[0].path, archive);
        EXPECT_EQ(m.errors()[0].error, c.english);
        EXPECT_EQ(m.finished().files_done, 0u);
        // The existence test comes first because is_empty throws on a path that is not there.
        EXPECT_TRUE(!fs::exists(dest) || fs::is_empty(dest));  // no file begun and left half-written
        // Lives until the end of this pass, so the next one expects English again; the messages in
        // `m` were gathered before it.
        test::LanguageGuard french{0};
        const JobMessages again = extract(archive, tmp_ / "fr");
        ASSERT_EQ(again.errors().size(), 1u);
        EXPECT_EQ(again.errors()[0].error, c.french);
    }
}

}  // namespace
}  // namespace tf
