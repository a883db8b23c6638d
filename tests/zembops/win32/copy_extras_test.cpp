// A copy keeps what the system's own copy keeps: the attributes hidden, system, archive
// and not-content-indexed, and the alternate data streams (the Zone.Identifier mark of a
// downloaded file), for a copy and for a move between volumes; the copy shows them only
// once it has its name.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/origin_mark.h"
#include "util/path_utf8.h"
#include "zembops/copy_move.h"
#include "zembops/zembops_test_util.h"

using namespace zembops;
using zt::read_file;
using zt::write_file;
namespace fs = std::filesystem;

namespace {

constexpr DWORD kKept =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD attributes_of(const fs::path& p) { return ::GetFileAttributesW(p.c_str()); }

// A move whose rename answers as between two volumes: the file is copied, then removed.
TransferHooks across_volumes() {
    TransferHooks hooks;
    hooks.rename = [](const Path&, const Path&, bool) -> tf::Result<void> {
        return std::unexpected(tf::os_error(EXDEV));
    };
    return hooks;
}

struct Way {
    const char* what;
    bool move;
};
constexpr Way kWays[] = {{"copy", false}, {"move across volumes", true}};

zt::JobRun run(const Way& way, const fs::path& src, const fs::path& dst) {
    return way.move ? zt::run_transfer(zt::move_req({src}, dst), {}, across_volumes())
                    : zt::run_transfer(zt::copy_req({src}, dst));
}

struct AttributeCase {
    const char* name;
    DWORD attributes;
};

// Each file given its attributes, copied and moved across volumes: the copy has them.
void expect_attributes_kept(std::initializer_list<AttributeCase> cases) {
    for (const Way& way : kWays)
        for (const AttributeCase& c : cases) {
            SCOPED_TRACE(std::string(way.what) + " " + c.name);
            zt::TempDir t;
            const fs::path src = t / "src" / c.name;
            write_file(src, c.name);
            ASSERT_TRUE(::SetFileAttributesW(src.c_str(), c.attributes));
            // The system may add Archive to a file just written: the source's own set counts.
            const DWORD before = attributes_of(src) & kKept;
            ASSERT_EQ(before & c.attributes, c.attributes & kKept);
            auto r = run(way, src, t / "dst");
            ASSERT_TRUE(r.errors().empty()) << r.errors()[0].error;
            const fs::path copy = t / "dst" / c.name;
            EXPECT_EQ(read_file(copy), c.name);
            EXPECT_EQ(attributes_of(copy) & kKept, before);
            EXPECT_EQ(fs::exists(src), !way.move);
        }
}

}  // namespace

TEST(CopyExtras, AttributesComeWithTheCopyAndTheMove) {
    expect_attributes_kept({
        {"desktop.ini", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {"plain.txt", FILE_ATTRIBUTE_ARCHIVE},
        {"hidden.bin", FILE_ATTRIBUTE_HIDDEN},
        {"none.txt", FILE_ATTRIBUTE_NORMAL},
    });
}

// Wine 8 keeps Hidden, System and Archive only: SetFileAttributesW with
// FILE_ATTRIBUTE_NOT_CONTENT_INDEXED succeeds, and GetFileAttributesW answers without it.
TEST(CopyExtras, WindowsOnly_NotContentIndexedComesWithTheCopyAndTheMove) {
    expect_attributes_kept({{"unindexed.bin", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_HIDDEN}});
}

TEST(CopyExtras, AReadOnlyHiddenFileStaysBoth) {
    zt::TempDir t;
    const fs::path src = t / "src" / "locked.txt";
    write_file(src, "x");
    ASSERT_TRUE(::SetFileAttributesW(src.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    auto r = zt::run_transfer(zt::copy_req({src}, t / "dst"));
    ASSERT_TRUE(r.errors().empty()) << r.errors()[0].error;
    const DWORD a = attributes_of(t / "dst" / "locked.txt");
    EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(a & FILE_ATTRIBUTE_READONLY);
    ::SetFileAttributesW(src.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::SetFileAttributesW((t / "dst" / "locked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Wine 8 keeps no named streams: GetVolumeInformationByHandleW answers its drives without
// FILE_NAMED_STREAMS (so no mark is written), GetFileInformationByHandleEx(FileStreamInfo)
// fails with ERROR_INVALID_FUNCTION, and FindFirstStreamW with ERROR_HANDLE_EOF.
TEST(CopyExtras, WindowsOnly_StreamsComeWithTheCopyAndTheMove) {
    const std::string mark = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://example.invalid/tool.exe\r\n";
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.what);
        zt::TempDir t;
        const fs::path src = t / "src" / "tool.exe";
        write_file(src, "MZ");
        ASSERT_TRUE(tf::platform::write_origin_mark(src, mark));
        ASSERT_EQ(tf::platform::read_origin_mark(src), mark);
        auto r = run(way, src, t / "dst");
        ASSERT_TRUE(r.errors().empty()) << r.errors()[0].error;
        EXPECT_EQ(read_file(t / "dst" / "tool.exe"), "MZ");
        EXPECT_EQ(tf::platform::read_origin_mark(t / "dst" / "tool.exe"), mark);
    }
}
