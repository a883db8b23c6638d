#pragma once
// A zip made by the program's own writer, so that the tests of both systems can make one
// at run time: the members (name, content) in that order, each a file.
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "archive/zip_writer.h"
#include "platform/dest_tree.h"
#include "util/path_utf8.h"

namespace tf::test {

inline std::filesystem::path make_written_zip(const std::filesystem::path& at,
                                              const std::vector<std::pair<std::string, std::string>>& members) {
    platform::DestTree tree(at.parent_path());
    const std::string name = path_utf8(at.filename());
    auto file = tree.create_file(std::span<const std::string>(&name, 1));
    EXPECT_TRUE(file);
    if (!file) return at;
    ZipWriter w(std::move(*file), dos_from_unix_seconds(1715003158));
    for (const auto& [member, content] : members) {
        EXPECT_TRUE(w.start_file(member));
        EXPECT_TRUE(w.write(content.data(), content.size()));
    }
    EXPECT_TRUE(w.finish());
    EXPECT_TRUE(w.file().commit());
    return at;
}

}  // namespace tf::test
