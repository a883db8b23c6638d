#include "remote/remote_names.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tf
