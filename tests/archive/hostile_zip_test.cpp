// Zips made to hurt the reader and the extraction: central records sharing one stream
// (refused at open), members that hold more than they declare (stopped at their size,
// nothing under their name), files declaring more than the destination holds (refused
// before any write), a UTF-8 flag over bytes that are not UTF-8 (read as CP437); the same
// caps on members copied out of an archive tab.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_read.h"
#include "archive/zip_reader.h"
#include "extract_job_support.h"
#include "platform/positional_file.h"
#include "support/files.h"
#include "support/language_guard.h"
#include "support/zip_forge.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::ForgedEntry;
using test::ForgedLocal;
using test::JobMessages;
using test::read_file;
using test::tree_of;
using test::write_file;

Result<ZipArchive> open_zip(const fs::path& p) {
    auto file = platform::PositionalFile::open(p);
    if (!file) return std::unexpected(file.error());
    return ZipArchive::open(std::move(*file));
}

// One deflate stream of `size` zeros, as a local record named `name`.
ForgedLocal zeros(std::string name, std::size_t size) {
    const std::string plain(size, '\0');
    return ForgedLocal{std::move(name),        test::forge_deflate(plain),      8, 0,
                       test::forge_crc(plain), static_cast<std::uint32_t>(size)};
}

TEST_F(ExtractJob, MembersWhoseDataOverlapAreRefusedAtOpen) {
    // Ten central records pointing at one local header and its stream of 1 MiB.
    const ForgedLocal bomb = zeros("z0", 1 << 20);
    std::vector<ForgedEntry> ten;
    for (int i = 0; i < 10; ++i) {
        ForgedEntry e = test::forge_entry_of(bomb, 0);
        e.name = "z" + std::to_string(i);
        ten.push_back(e);
    }
    // Two headers of their own, the first member's data running over the second's header.
    const ForgedLocal a = test::forge_stored("a.txt", "aaaa");
    const ForgedLocal b = test::forge_stored("b.txt", "bbbb");
    ForgedEntry a_long = test::forge_entry_of(a, 0);
    a_long.compressed_size = a_long.uncompressed_size = 4 + 30;
    const struct {
        const char* name;
        std::string bytes;
        const char* first;
        const char* second;
    } cases[] = {
        {"one stream", test::forge_zip({bomb}, ten), "z0", "z1"},
        {"data over a header", test::forge_zip({a, b}, {a_long, test::forge_entry_of(b, 1)}), "a.txt", "b.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path zip = tmp_ / "bomb.zip";
        write_file(zip, c.bytes);
        auto opened = open_zip(zip);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().text, std::string("zip archive refused: the data of members \"") + c.first +
                                           "\" and \"" + c.second + "\" overlap");
        {
            test::LanguageGuard french{0};
            EXPECT_EQ(open_zip(zip).error().text, std::string("archive zip refusee : les donnees des membres \"") +
                                                      c.first + "\" et \"" + c.second + "\" se chevauchent");
        }
        // The archive tab's alert shows the reason.
        auto index = read_archive_index(zip, ArchiveKind::Zip);
        ASSERT_FALSE(index);
        EXPECT_EQ(index.error().text, opened.error().text);
        const JobMessages m = extract(zip, tmp_ / "out");
        ASSERT_EQ(m.errors().size(), 1u);
        EXPECT_EQ(m.errors()[0].error, opened.error().text);
        EXPECT_EQ(m.finished().files_done, 0u);
        EXPECT_FALSE(fs::exists(tmp_ / "out"));
    }
    // The same members, each with its own stream, open and extract.
    std::vector<ForgedLocal> apart;
    std::vector<ForgedEntry> entries;
    for (int i = 0; i < 3; ++i) {
        apart.push_back(zeros("z" + std::to_string(i), 1000));
        entries.push_back(test::forge_entry_of(apart.back(), apart.size() - 1));
    }
    write_file(tmp_ / "fine.zip", test::forge_zip(apart, entries));
    ASSERT_TRUE(open_zip(tmp_ / "fine.zip"));
    EXPECT_EQ(extract(tmp_ / "fine.zip", tmp_ / "fine").finished().files_done, 3u);
}

TEST_F(ExtractJob, AMemberHoldingMoreThanItDeclaresStopsThereAndLeavesNothingUnderItsName) {
    // The small one is written in one go, the large one through the helper thread.
    for (const std::size_t declared : {std::size_t{1000}, std::size_t{3} << 20}) {
        SCOPED_TRACE(declared);
        const std::string plain(declared * 4, 'x');
        const ForgedLocal liar{"big.bin",
                               test::forge_deflate(plain),
                               8,
                               0,
                               test::forge_crc(std::string_view(plain).substr(0, declared)),
                               static_cast<std::uint32_t>(declared)};
        const ForgedLocal good = test::forge_stored("good.txt", "good");
        const fs::path zip = tmp_ / "liar.zip";
        write_file(zip, test::forge_zip({liar, good}, {test::forge_entry_of(liar, 0), test::forge_entry_of(good, 1)}));
        const fs::path dest = tmp_ / ("out" + std::to_string(declared));
        const JobMessages m = extract(zip, dest);
        ASSERT_EQ(m.errors().size(), 1u);
        EXPECT_EQ(m.errors()[0].path, dest / "big.bin");
        EXPECT_EQ(m.errors()[0].error, "member larger than its declared size \"big.bin\"");
        EXPECT_EQ(m.finished().files_done, 1u);
        EXPECT_EQ(tree_of(dest), (std::set<std::string>{"good.txt"}));
        EXPECT_EQ(read_file(dest / "good.txt"), "good");
    }
}

TEST_F(ExtractJob, FilesDeclaringMoreThanTheDestinationHoldsAreRefusedBeforeAnyWrite) {
    const ForgedLocal small = test::forge_stored("small.txt", "small");
    ForgedEntry huge = test::forge_entry_of(small, 0);
    huge.zip64_uncompressed_size = std::uint64_t{1} << 62;  // 4 EiB
    const ForgedLocal other = test::forge_stored("other.txt", "other");
    write_file(tmp_ / "huge.zip", test::forge_zip({small, other}, {huge, test::forge_entry_of(other, 1)}));
    const fs::path dest = tmp_ / "out";
    const JobMessages m = extract(tmp_ / "huge.zip", dest);
    ASSERT_EQ(m.all.size(), 2u);
    EXPECT_FALSE(m.started());
    ASSERT_EQ(m.errors().size(), 1u);
    EXPECT_EQ(m.errors()[0].path, dest);
    EXPECT_TRUE(m.errors()[0].error.starts_with("not enough free space at the destination: ")) << m.errors()[0].error;
    EXPECT_EQ(m.finished().error_count, 1u);
    EXPECT_FALSE(fs::exists(dest));
}

TEST_F(ExtractJob, CopyingOutMembersDeclaringMoreThanTheDestinationHoldsIsRefusedBeforeAnyWrite) {
    // Two members of 512 bytes (1 kB together), the destination holding 1000 bytes free.
    const ForgedLocal a = test::forge_stored("a.bin", std::string(512, 'a'));
    const ForgedLocal b = test::forge_stored("sub/b.bin", std::string(512, 'b'));
    const fs::path zip = tmp_ / "two.zip";
    write_file(zip, test::forge_zip({a, b}, {test::forge_entry_of(a, 0), test::forge_entry_of(b, 1)}));
    const fs::path dest = tmp_ / "out";
    const std::vector<ArchiveCopyItem> both = {
        {"sub", dest / "sub", true}, {"a.bin", dest / "a.bin", false}, {"sub/b.bin", dest / "sub/b.bin", false}};
    const JobMessages m = copy_out(zip, dest, both, 1000);
    ASSERT_EQ(m.all.size(), 3u);
    ASSERT_TRUE(m.started());
    EXPECT_EQ(m.started()->files_total, 2u);
    ASSERT_EQ(m.errors().size(), 1u);
    EXPECT_EQ(m.errors()[0].path, dest);
    EXPECT_EQ(m.errors()[0].error, "not enough free space at the destination: 1 kB needed, 1000 B free");
    EXPECT_EQ(m.finished().files_done, 0u);
    EXPECT_EQ(m.finished().error_count, 1u);
    EXPECT_FALSE(fs::exists(dest));  // not even the folder of the list
    {
        test::LanguageGuard french{0};
        EXPECT_EQ(copy_out(zip, dest, both, 1000).errors().at(0).error,
                  "espace libre insuffisant a la destination : 1 kB necessaires, 1000 B libres");
    }
    // The zip extraction refuses it in the same words.
    EXPECT_EQ(extract(zip, dest, {}, {}, 1000).errors().at(0).error, m.errors()[0].error);
    EXPECT_FALSE(fs::exists(dest));
    // Only what the list copies counts: one member fits.
    const JobMessages one = copy_out(zip, dest, {{"a.bin", dest / "a.bin", false}}, 1000);
    EXPECT_TRUE(one.errors().empty());
    EXPECT_EQ(one.finished().files_done, 1u);
    EXPECT_EQ(read_file(dest / "a.bin"), std::string(512, 'a'));
}

TEST_F(ExtractJob, CopyingOutAMemberHoldingMoreThanItDeclaresStopsThereAndLeavesNothingUnderItsName) {
    const std::string plain(4000, 'x');
    const ForgedLocal liar{
        "big.bin", test::forge_deflate(plain), 8, 0, test::forge_crc(std::string_view(plain).substr(0, 1000)), 1000};
    const ForgedLocal good = test::forge_stored("good.txt", "good");
    const fs::path zip = tmp_ / "liar.zip";
    write_file(zip, test::forge_zip({liar, good}, {test::forge_entry_of(liar, 0), test::forge_entry_of(good, 1)}));
    const fs::path dest = tmp_ / "out";
    test::write_file(dest / "big.bin", "the older file");
    // The free space passes what the members declare, not what the liar holds.
    const JobMessages m =
        copy_out(zip, dest, {{"big.bin", dest / "big.bin", false}, {"good.txt", dest / "good.txt", false}}, 2000);
    ASSERT_EQ(m.errors().size(), 1u);
    EXPECT_EQ(m.errors()[0].path, dest / "big.bin");
    EXPECT_EQ(m.errors()[0].error, "member larger than its declared size \"big.bin\"");
    EXPECT_EQ(m.finished().files_done, 1u);
    EXPECT_EQ(tree_of(dest), (std::set<std::string>{"big.bin", "good.txt"}));
    EXPECT_EQ(read_file(dest / "big.bin"), "the older file");
    EXPECT_EQ(read_file(dest / "good.txt"), "good");
}

TEST(ZipNames, AFlaggedNameThatIsNotUtf8IsReadAsCp437) {
    test::TempDir tmp;
    ForgedLocal bad = test::forge_stored("caf\xE9.txt", "cafe");
    bad.flags = 0x0800;
    ForgedLocal good = test::forge_stored("\xC3\xA9t\xC3\xA9.txt", "ete");
    good.flags = 0x0800;
    write_file(tmp / "names.zip",
               test::forge_zip({bad, good}, {test::forge_entry_of(bad, 0), test::forge_entry_of(good, 1)}));
    auto zip = open_zip(tmp / "names.zip");
    ASSERT_TRUE(zip) << zip.error().text;
    ASSERT_EQ(zip->count(), 2u);
    EXPECT_EQ(zip->member(0).name, "caf\xCE\x98.txt");  // CP437 0xE9 is U+0398
    EXPECT_EQ(zip->member(1).name, "\xC3\xA9t\xC3\xA9.txt");
}

}  // namespace
}  // namespace tf
