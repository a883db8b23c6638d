// On Windows every folder finds names without regard to case: a real left `Readme.TXT`
// and right `readme.txt` are one row, and applying a copy replaces the right file's
// content under its own name, nothing copied back. The window shows paths with '\', and
// a sync copy keeps the source's attributes.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compare/compare_scan.h"
#include "compare/compare_state.h"
#include "compare/sync_copy.h"
#include "platform/name_case.h"
#include "support/files.h"
#include "support/poll_until.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

TEST(CompareCasePair, ARealPairIsOneRowAndItsCopyReplacesTheOtherFile) {
    test::TempDir t;
    const fs::path l = t.path() / "l", r = t.path() / "r";
    test::write_file(l / "Readme.TXT", "left, longer text");
    test::write_file(r / "readme.txt", "right");
    EXPECT_TRUE(platform::folder_names_ignore_case(l));
    CompareState s = start_compare_state(l, r);
    ASSERT_TRUE(test::poll_until([&] {
        take_compare_messages(s);
        return !s.scanning;
    }));
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0].rel_path, "Readme.TXT");
    EXPECT_EQ(s.rows[0].right_rel_path, "readme.txt");
    EXPECT_EQ(s.rows[0].status, CompareStatus::Different);
    s.rows[0].action = SyncAction::ToRight;
    EXPECT_EQ(count_sync_actions(s.rows).replacements, 1u);
    ASSERT_TRUE(compare_state_start_sync(s));
    ASSERT_TRUE(test::poll_until([&] {
        take_compare_messages(s);
        return !s.syncing && !s.scanning;
    }));
    EXPECT_TRUE(s.sync_errors.empty());
    EXPECT_EQ(test::read_file(r / "readme.txt"), "left, longer text");
    EXPECT_EQ(test::read_file(l / "Readme.TXT"), "left, longer text");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(r)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"readme.txt"});
    ASSERT_EQ(s.rows.size(), 1u);  // the scan after the copy: one row still
}

TEST(CompareCasePair, RelativePathsShowWithBackslashes) {
    CompareRow row;
    row.rel_path = "Été/sub/x.txt";
    EXPECT_EQ(compare_shown_path(row), "Été\\sub\\x.txt");
}

// A sync copy keeps the source's attributes, as the system's copy does.
TEST(CompareSyncAttributes, ACopiedHiddenSystemFileStaysHiddenAndSystem) {
    test::TempDir t;
    const fs::path src = t.path() / "l" / "desktop.ini", dst = t.path() / "r" / "desktop.ini";
    test::write_file(src, "ini");
    ASSERT_TRUE(::SetFileAttributesW(src.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(sync_copy_file(src, dst));
    EXPECT_EQ(test::read_file(dst), "ini");
    const DWORD a = ::GetFileAttributesW(dst.c_str());
    EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(a & FILE_ATTRIBUTE_SYSTEM);
}

}  // namespace
}  // namespace tf
