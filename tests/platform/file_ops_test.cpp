// The file operations' guarantees: a path holding NUL is refused before it reaches the
// system, an unnamed file is linked in without ever replacing, and a rename without
// replacing never replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "fs_test_helpers.h"
#include "platform/dir_listing.h"
#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "platform/fs_probe.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace fsx = tf::platform;
using tf::test::read_file;
using tf::test::write_file;

using tf::platform::fs_test::code_of;
using tf::platform::fs_test::ForcedFallbacks;

namespace {

std::size_t entries_in(const fs::path& dir) { return tf::platform::fs_test::names_in(dir).size(); }

}  // namespace

TEST(PathsHoldingNul, AreRefusedAndTheItemTheyWouldBeCutToIsUntouched) {
    tf::test::TempDir t;
    write_file(t / "d/a", "A");
    // Cut at the NUL, each of these would name t/d or t/d/a.
    const fs::path dir_cut((t / "d").string() + std::string("\0/x", 3));
    const fs::path file_cut((t / "d/a").string() + std::string("\0b", 2));
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"lstat_info", [&] { return code_of(fsx::lstat_info(file_cut)); }},
        {"stat_info", [&] { return code_of(fsx::stat_info(file_cut)); }},
        {"list_dir", [&] { return code_of(fsx::list_dir(dir_cut)); }},
        {"read_dir_entries", [&] { return code_of(fsx::read_dir_entries(dir_cut, [](const auto&) {})); }},
        {"remove_file", [&] { return code_of(fsx::remove_file(file_cut)); }},
        {"remove_dir", [&] { return code_of(fsx::remove_dir(dir_cut)); }},
        {"make_dir", [&] { return code_of(fsx::make_dir(fs::path((t / "new").string() + std::string("\0", 1)))); }},
        {"read_link", [&] { return code_of(fsx::read_link(file_cut)); }},
        {"open", [&] { return code_of(fsx::ReadFile::open(file_cut, false)); }},
        {"open_regular_file", [&] { return code_of(fsx::open_regular_file(file_cut)); }},
        {"create_or_truncate", [&] { return code_of(fsx::WriteFile::create_or_truncate(file_cut)); }},
        {"rename_noreplace", [&] { return code_of(fsx::rename_noreplace(file_cut, t / "moved")); }},
        {"rename_replace", [&] { return code_of(fsx::rename_replace(t / "d/a", file_cut)); }},
        {"sync_folder", [&] { return code_of(fsx::sync_folder(dir_cut)); }},
        {"DirHandle::open", [&] { return code_of(fsx::DirHandle::open(dir_cut)); }},
        {"DirHandle::remove_file",
         [&] {
             auto d = fsx::DirHandle::open(t / "d");
             return d ? code_of(d->remove_file(std::string("a\0b", 3))) : -2;
         }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), EINVAL) << name;
    EXPECT_FALSE(fsx::is_existing_folder(dir_cut));
    EXPECT_EQ(read_file(t / "d/a"), "A");
    EXPECT_FALSE(fs::exists(t / "moved"));
    EXPECT_FALSE(fs::exists(t / "new"));
}

TEST(UnnamedFiles, AreLinkedInOnceAndNeverOverAnItem) {
    tf::test::TempDir t;
    fs::create_directories(t / "d");
    write_file(t / "d/taken", "old");
    auto dir = fsx::DirHandle::open(t / "d");
    ASSERT_TRUE(dir);
    auto f = dir->create_unnamed(0640);
    ASSERT_TRUE(f) << f.error().text;
    ASSERT_TRUE(f->write_all("new", 3));
    EXPECT_EQ(code_of(dir->link_unnamed(*f, "taken")), EEXIST);
    EXPECT_EQ(read_file(t / "d/taken"), "old");
    ASSERT_TRUE(dir->link_unnamed(*f, "fresh"));
    ASSERT_TRUE(f->close());
    EXPECT_EQ(read_file(t / "d/fresh"), "new");
    // a file never linked vanishes with its descriptor
    auto gone = dir->create_unnamed(0600);
    ASSERT_TRUE(gone);
    ASSERT_TRUE(gone->close());
    EXPECT_EQ(entries_in(t / "d"), 2u);
}

TEST(UnnamedFiles, ForcedOffTheyReportTheUnsupportedError) {
    tf::test::TempDir t;
    ForcedFallbacks forced({.no_unnamed_files = true});
    auto dir = fsx::DirHandle::open(t.path());
    ASSERT_TRUE(dir);
    auto f = dir->create_unnamed(0600);
    ASSERT_FALSE(f);
    EXPECT_TRUE(fsx::is_unnamed_unsupported(f.error()));
    EXPECT_FALSE(fsx::unnamed_files_linkable());
}

TEST(RenameNoReplace, MovesFilesAndFoldersAndNeverReplaces) {
    tf::test::TempDir t;
    write_file(t / "a", "A");
    write_file(t / "b", "B");
    write_file(t / "dir/inside", "I");
    fs::create_directories(t / "other");
    EXPECT_EQ(code_of(fsx::rename_noreplace(t / "a", t / "b")), EEXIST);
    EXPECT_EQ(code_of(fsx::rename_noreplace(t / "dir", t / "other")), EEXIST);
    EXPECT_EQ(code_of(fsx::rename_noreplace(t / "a", t / "other")), EEXIST);
    EXPECT_EQ(read_file(t / "a"), "A");
    EXPECT_EQ(read_file(t / "b"), "B");
    EXPECT_EQ(entries_in(t / "other"), 0u);
    ASSERT_TRUE(fsx::rename_noreplace(t / "a", t / "a"));  // the same path: nothing to do
    ASSERT_TRUE(fsx::rename_noreplace(t / "a", t / "c"));
    EXPECT_FALSE(fs::exists(t / "a"));
    EXPECT_EQ(read_file(t / "c"), "A");
    ASSERT_TRUE(fsx::rename_noreplace(t / "dir", t / "dir2"));
    EXPECT_EQ(read_file(t / "dir2/inside"), "I");
    EXPECT_FALSE(fs::exists(t / "dir"));
}

// A new name that differs from the old one only in letter case is a rename, on file
// systems that tell case apart and on those that do not. Not under wine: its MoveFileExW
// answers TRUE for such a rename and keeps the old name, where Windows renames.
TEST(RenameNoReplace, WindowsOnly_ANameDifferingOnlyInCaseIsARename) {
    tf::test::TempDir t;
    write_file(t / "report.txt", "R");
    fs::create_directories(t / "folder");
    ASSERT_TRUE(fsx::rename_noreplace(t / "report.txt", t / "Report.TXT"));
    ASSERT_TRUE(fsx::rename_noreplace(t / "folder", t / "FOLDER"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(t.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"FOLDER", "Report.TXT"}));
    EXPECT_EQ(read_file(t / "Report.TXT"), "R");
}
