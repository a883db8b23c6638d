// The engine on a system of drives: sources and destinations spelled with '\' or '/'
// under a drive root, a drive root as a source, new names that would leave their
// folder or name a stream, and items with accented and CJK names moved to the Recycle Bin
// and restored from it by the engine's own jobs.
#include <gtest/gtest.h>

#include "util/path_utf8.h"
#include "zembops/checksum/checksum.h"
#include "zembops/copy_move.h"
#include "zembops/delete_job.h"
#include "zembops/restore_job.h"
#include "zembops/zembops_test_util.h"

using namespace zembops;
using tf::path_from_utf8;
using tf::path_utf8;
using zt::read_file;
using zt::write_file;
namespace fs = std::filesystem;

namespace {

// The path's text with every separator as `sep`.
fs::path spelled_with(const fs::path& p, char sep) {
    std::string text = path_utf8(p);
    for (char& c : text)
        if (c == '/' || c == '\\') c = sep;
    return path_from_utf8(text);
}

}  // namespace

TEST(DrivePaths, SourcesAndDestinationsWithEitherSeparatorCopyAndMove) {
    zt::TempDir t;
    ASSERT_TRUE(t.path().has_root_name()) << path_utf8(t.path());
    write_file(t / "src" / "sub" / "a.txt", "A");
    write_file(t / "src" / "b.txt", "B");
    // A source given with '/' into a destination given with '\', and a folder source with
    // a trailing separator.
    const fs::path src_slash = spelled_with(t / "src" / "b.txt", '/');
    const fs::path dst_back = spelled_with(t / "dst", '\\');
    auto run = zt::run_transfer(zt::copy_req({src_slash, spelled_with(t / "src" / "sub", '/') / ""}, dst_back));
    ASSERT_TRUE(run.errors().empty()) << run.errors()[0].error;
    EXPECT_EQ(run.finished()->files_done, 2u);
    EXPECT_EQ(read_file(t / "dst" / "b.txt"), "B");
    EXPECT_EQ(read_file(t / "dst" / "sub" / "a.txt"), "A");
    auto moved = zt::run_transfer(zt::move_req({spelled_with(t / "dst" / "sub", '\\')}, spelled_with(t / "m", '/')));
    ASSERT_TRUE(moved.errors().empty()) << moved.errors()[0].error;
    EXPECT_EQ(read_file(t / "m" / "sub" / "a.txt"), "A");
    EXPECT_FALSE(fs::exists(t / "dst" / "sub"));
}

TEST(DrivePaths, ADriveRootHasNoNameAndIsLeftOut) {
    const fs::path drive = zt::TempDir().path().root_path();  // "C:\"
    for (const fs::path& root : {drive, fs::path(drive.root_name()) / "/"}) {
        SCOPED_TRACE(path_utf8(root));
        EXPECT_TRUE(transfer_request(false, {root}, "D:\\target", false).roots.empty());
    }
    auto req = transfer_request(false, {"C:\\some\\dir\\", "C:/other/file.txt"}, "D:\\target", false);
    ASSERT_EQ(req.roots.size(), 2u);
    EXPECT_EQ(req.roots[0].target, fs::path("D:\\target\\dir"));
    EXPECT_EQ(req.roots[1].target, fs::path("D:\\target\\file.txt"));
}

TEST(DrivePaths, ANewNameHoldingASeparatorOrAStreamIsRefused) {
    for (const char* name : {"a\\b", "a/b", "x:y", "C:", "\\", "..\\up"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(is_valid_new_name(name));
    }
    EXPECT_TRUE(is_valid_new_name("r\u00e9sum\u00e9 \u526f\u672c.txt"));
    // At a conflict, a refused name asks again and writes nothing into the folder it names.
    zt::TempDir t;
    write_file(t / "src" / "a.txt", "new");
    write_file(t / "dst" / "a.txt", "old");
    fs::create_directories(t / "dst" / "sub");
    int asked = 0;
    auto run = zt::run_transfer(zt::copy_req({t / "src" / "a.txt"}, t / "dst"), [&](const fs::path&) {
        ++asked;
        if (asked == 1) return JobControl{ctl::Rename{"sub\\a.txt"}};
        if (asked == 2) return JobControl{ctl::Rename{"a.txt:hidden"}};
        return JobControl{ctl::Skip{}};
    });
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(fs::exists(t / "dst" / "sub" / "a.txt"));
    EXPECT_EQ(read_file(t / "dst" / "a.txt"), "old");
}

TEST(DrivePaths, TheSideFileIsTheFullPathWithItsSuffix) {
    EXPECT_EQ(sidecar_path("C:\\d\\x.txt"), fs::path("C:\\d\\x.txt.sha256"));
    EXPECT_EQ(sidecar_path(path_from_utf8("D:/r\u00e9sum\u00e9/\u5831\u544a")),
              path_from_utf8("D:/r\u00e9sum\u00e9/\u5831\u544a.sha256"));
}

TEST(RecycleBinNames, AccentedAndCjkItemsGoThereAndComeBack) {
    zt::TempDir t;
    const fs::path file = t.path() / path_from_utf8("r\u00e9sum\u00e9 \u5831\u544a.txt");
    const fs::path folder = t.path() / path_from_utf8("\u6587\u4ef6\u5939 \u00e9t\u00e9");
    write_file(file, "file bytes");
    write_file(folder / path_from_utf8("\u00e0 garder.bin"), "inner bytes");
    auto deleted = zt::drain_job(start_delete_job({file, folder}, false));
    ASSERT_TRUE(deleted.errors().empty()) << deleted.errors()[0].error;
    auto trashed = deleted.all<msg::TrashedItems>();
    ASSERT_EQ(trashed.size(), 1u);
    ASSERT_EQ(trashed[0].items.size(), 2u);
    EXPECT_EQ(trashed[0].items[0].deleted_path, file);
    EXPECT_EQ(trashed[0].items[0].display_name, path_utf8(file.filename()));
    EXPECT_EQ(trashed[0].items[1].display_name, path_utf8(folder.filename()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder));

    auto restored = zt::drain_job(start_restore_job(trashed[0].items));
    ASSERT_TRUE(restored.errors().empty()) << restored.errors()[0].error;
    EXPECT_EQ(restored.finished()->files_done, 2u);
    EXPECT_EQ(read_file(file), "file bytes");
    EXPECT_EQ(read_file(folder / path_from_utf8("\u00e0 garder.bin")), "inner bytes");
    // A second restore of the same records finds the names taken and says which, by name.
    auto again = zt::drain_job(start_restore_job(trashed[0].items));
    ASSERT_EQ(again.errors().size(), 2u);
    EXPECT_NE(again.errors()[0].error.find(path_utf8(file)), std::string::npos) << again.errors()[0].error;
}
