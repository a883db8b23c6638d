// The archive reader where Linux has its own facilities: local time read through a named
// zone of the time-zone database (TZ), and FIFOs.
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "archive/archive_read.h"
#include "archive_read_support.h"

namespace tf {
namespace {

using test::fx;
using test::index_of;
using test::kMay6;

TEST_F(ArchiveRead, DosFieldsAreUtcWhateverTheTimeZoneAndAUtFieldSays) {
    const char* old = std::getenv("TZ");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    const auto ut = index_of(fx("ut.zip"));  // the zip tool's DOS fields 13:45:58 and UT 17:45:58 UTC
    const auto dos_only = index_of(fx("tree.zip"));
    if (saved) ::setenv("TZ", saved->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    ASSERT_EQ(ut.size(), 1u);
    EXPECT_EQ(ut[0].name, "stamp.txt");
    EXPECT_EQ(ut[0].modified, kMay6);
    ASSERT_FALSE(dos_only.empty());
    EXPECT_EQ(dos_only[0].modified, kMay6);
}

TEST_F(ArchiveRead, AFifoIsRefusedAtOnce) {
    // No writer: an open that blocked would hang here.
    ASSERT_EQ(::mkfifo((tmp_ / "pipe.zip").c_str(), 0600), 0);
    EXPECT_FALSE(read_archive_index(tmp_ / "pipe.zip", ArchiveKind::Zip));
    ASSERT_EQ(::mkfifo((tmp_ / "pipe.7z").c_str(), 0600), 0);
    EXPECT_FALSE(read_archive_index(tmp_ / "pipe.7z", ArchiveKind::SevenZip));
}

}  // namespace
}  // namespace tf
