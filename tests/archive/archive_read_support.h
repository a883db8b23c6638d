#pragma once
// Reading archive indexes and members for the reader's tests: the fixture folder's
// archives by name, an index read with its kind, a member streamed into bytes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_read.h"
#include "support/archive_fixtures.h"
#include "support/temp_dir.h"
#include "util/lang.h"

namespace tf::test {

inline constexpr FileTime kMay6 = 133594767580000000ull;  // 2024-05-06 13:45:58 UTC

inline std::filesystem::path fx(const char* name) { return archive_fixtures() / name; }

inline std::vector<ArchiveIndexEntry> index_of(const std::filesystem::path& p) {
    const auto kind = archive_kind_of(p);
    EXPECT_TRUE(kind) << p;
    if (!kind) return {};
    auto r = read_archive_index(p, *kind);
    EXPECT_TRUE(r) << p << ": " << (r ? "" : r.error().text);
    return r ? *r : std::vector<ArchiveIndexEntry>{};
}

struct Read {
    std::optional<std::string> bytes;  // none on failure
    std::string error;
    bool sink_failed = false;
    int pieces = 0;
};

inline Read member(const std::filesystem::path& archive, std::string_view name) {
    Read out;
    std::string bytes;
    auto r = extract_archive_member(archive, name, [&](const char* d, std::size_t n) -> Result<void> {
        bytes.append(d, n);
        ++out.pieces;
        return {};
    });
    if (r) out.bytes = std::move(bytes);
    else {
        out.error = r.error().error.text;
        out.sink_failed = r.error().sink_failed;
    }
    return out;
}

}  // namespace tf::test

namespace tf {

class ArchiveRead : public ::testing::Test {
protected:
    void SetUp() override { ui_language_flag = 1; }
    test::TempDir tmp_;
};

}  // namespace tf
