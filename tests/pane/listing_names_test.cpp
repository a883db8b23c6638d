// A folder whose names are beyond ASCII (accented Latin, CJK) is listed, sorted and
// searched as text on every system: each row's path leads back to its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pane/listing_rows.h"
#include "pane/local_listing.h"
#include "pane/sort.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "util/path_compare.h"

namespace tf {
namespace {

TEST(ListingNames, AccentedAndCjkNamesAreListedSortedAndLeadToTheirFiles) {
    test::TempDir dir;
    const std::vector<std::string> files = {"zèbre.txt", "Été.md",     "日本語.txt", "abc.TXT",
                                            "éa.txt",    "中文 2.txt", "中文 10.txt"};
    const std::vector<std::string> folders = {"Ünïcode", "文件夹", "b"};
    for (const std::string& name : files) test::write_file(dir.path() / path_from_utf8(name), name);
    for (const std::string& name : folders) std::filesystem::create_directory(dir.path() / path_from_utf8(name));

    auto listed = list_local_folder(dir.path(), false);
    ASSERT_TRUE(listed) << listed.error().text;
    sort_entries(*listed, SortColumn::Name, SortOrder::Asc);
    std::vector<std::string> names;
    for (const RowView r : *listed) {
        names.emplace_back(r.name);
        // The row's path is the file itself, by its text and by components.
        const std::filesystem::path expected = dir.path() / path_from_utf8(std::string(r.name));
        EXPECT_TRUE(std::filesystem::exists(r.path())) << r.name;
        EXPECT_TRUE(r.path_is(expected)) << r.name;
        EXPECT_TRUE(paths_equal(r.path(), expected)) << r.name;
        EXPECT_EQ(path_last_name(r.path()), std::string(r.name));
        std::string buf;
        EXPECT_EQ(r.path_bytes(buf), path_utf8(expected));
        if (!r.is_dir) EXPECT_EQ(test::read_file(r.path()), std::string(r.name));
        EXPECT_EQ(r.is_dir, r.name == "Ünïcode" || r.name == "文件夹" || r.name == "b") << r.name;
    }
    // Folders first, then by code point after lower-casing (so "z" before "é"), numbers by
    // value, white space left out.
    const std::vector<std::string> expected = {"b",      "Ünïcode", "文件夹",     "abc.TXT",     "zèbre.txt",
                                               "éa.txt", "Été.md",  "中文 2.txt", "中文 10.txt", "日本語.txt"};
    EXPECT_EQ(names, expected);
    // The extensions are the text after the last full stop, lower-cased.
    for (const RowView r : *listed)
        if (r.name == "abc.TXT") EXPECT_EQ(r.extension, "txt");
}

}  // namespace
}  // namespace tf
