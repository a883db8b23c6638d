// Rows a Windows folder keeps out of sight: a name that starts with '.', and one that has
// the Hidden or the System attribute (desktop.ini, Thumbs.db, $Recycle.Bin ...).
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pane/local_listing.h"
#include "platform/file_ops.h"
#include "platform/win32/win_text.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Checks that a dot name, the Hidden attribute and the System attribute each hide a row, while
// other attributes do not. The test builds a folder with one file per case, plus a hidden and a
// plain subfolder, then lists it twice through rows_of, without and with hidden rows. Comparing
// whole maps catches a missing row, an extra row and a wrong flag alike.
TEST(HiddenRows, HiddenAndSystemAttributesHideARowAsALeadingDotDoes) {
    test::TempDir t;
    const std::map<std::wstring, DWORD> files = {
        {L"desktop.ini", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {L"Thumbs.db", FILE_ATTRIBUTE_HIDDEN},
        {L"pagefile.sys", FILE_ATTRIBUTE_SYSTEM},
        {L".profile", FILE_ATTRIBUTE_ARCHIVE},
        {L"notes.txt", FILE_ATTRIBUTE_ARCHIVE},
        {L"locked.txt", FILE_ATTRIBUTE_READONLY},
    };
    for (const auto& [name, attrs] : files) {
        // The file is written before its attributes are set, because a read-only file could not be
        // opened for writing afterwards.
        test::write_file(t.path() / name, "x");
        ASSERT_TRUE(::SetFileAttributesW(platform::win::long_path(t.path() / name)->c_str(), attrs));
    }
    ASSERT_TRUE(platform::make_dir(t.path() / L"System Volume Information"));
    ASSERT_TRUE(::SetFileAttributesW(platform::win::long_path(t.path() / L"System Volume Information")->c_str(),
                                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(platform::make_dir(t.path() / L"Documents"));

    auto rows_of = [&](bool show_hidden) {
        std::map<std::string, bool> out;  // name -> hidden flag
        auto rows = list_local_folder(t.path(), show_hidden);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. A
        // failed listing therefore yields an empty map, and the comparison fails too.
        EXPECT_TRUE(rows) << rows.error().text;
        if (rows)
            for (std::size_t i = 0; i < rows->size(); ++i) out[std::string((*rows)[i].name)] = (*rows)[i].hidden;
        return out;
    };
    // Hidden rows are left out altogether here, not merely flagged; locked.txt stays because
    // read-only does not hide.
    EXPECT_EQ(rows_of(false),
              (std::map<std::string, bool>{{"Documents", false}, {"locked.txt", false}, {"notes.txt", false}}));
    EXPECT_EQ(rows_of(true), (std::map<std::string, bool>{{".profile", true},
                                                          {"Documents", false},
                                                          {"System Volume Information", true},
                                                          {"Thumbs.db", true},
                                                          {"desktop.ini", true},
                                                          {"locked.txt", false},
                                                          {"notes.txt", false},
                                                          {"pagefile.sys", true}}));
    ::SetFileAttributesW(platform::win::long_path(t.path() / L"locked.txt")->c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace tf
