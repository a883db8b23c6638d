#include "remote/remote_names.h"

#include <gtest/gtest.h>

#include "remote/remote_jobs.h"

namespace tf {
namespace {

TEST(RemoteNames, OnlyNamesThatStayInTheirFolder) {
    for (const char* ok : {"a", "a b", ".hidden", "...", "caf\xc3\xa9", "-rf"})
        EXPECT_TRUE(remote_name_acceptable(ok)) << ok;
    for (std::string_view bad :
         {std::string_view(""), std::string_view("."), std::string_view(".."), std::string_view("a/b"),
          std::string_view("/"), std::string_view("a\\b"), std::string_view("a\0b", 3)})
        EXPECT_FALSE(remote_name_acceptable(bad)) << bad;
}

TEST(RemoteNames, DroppingKeepsTheOrderOfTheRest) {
    std::vector<RemoteEntry> entries{{"b"}, {".."}, {"a/b"}, {"a"}, {""}, {"c"}};
    drop_unacceptable_remote_names(entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "b");
    EXPECT_EQ(entries[1].name, "a");
    EXPECT_EQ(entries[2].name, "c");
}

// A name from the server becomes a local name only where it is a file of its folder: below
// a folder with drives a device name would write to the device and "a:b" to a stream of a.
TEST(RemoteNames, ServerNamesUsableLocallyBySyntax) {
    struct Case {
        std::string_view name;
        bool slash;
        bool drive;
    };
    const Case cases[] = {
        {"a.txt", true, true},        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", true, true},
        {"CON", true, false},         {"nul.txt", true, false},
        {"Aux .tar.gz", true, false}, {"com1", true, false},
        {"LPT9.log", true, false},    {"COM\xc2\xb9", true, false},
        {"CONSOLE", true, true},      {"COM10", true, true},
        {"a:b", false, false},        {"..", false, false},
        {"a\\b", false, false},       {std::string_view("a\0b", 3), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(server_name_usable_locally(c.name, PathSyntax::Slash), c.slash);
        EXPECT_EQ(server_name_usable_locally(c.name, PathSyntax::Drive), c.drive);
    }
}

}  // namespace
}  // namespace tf
