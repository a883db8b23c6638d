// Whole-archive extraction on the build's fixtures: names without the UTF-8 flag are
// written as they read, and archives of no kind or unreadable end with one error.
#include "archive/extract_job.h"

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "extract_job_support.h"
#include "support/archive_fixtures.h"
#include "support/files.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::JobMessages;
using test::read_file;
using test::tree_of;
using test::write_file;

TEST_F(ExtractJob, UnflaggedUtf8NamesAreWrittenAsTheyRead) {
    for (const char* archive : {"names_zip.zip", "names_bsdtar.zip", "names_python.zip"}) {
        const fs::path dest = tmp_ / archive;
        const JobMessages m = extract(test::archive_fixtures() / archive, dest);
        EXPECT_EQ(m.finished().files_done, 2u) << archive;
        EXPECT_EQ(tree_of(dest),
                  (std::set<std::string>{"\xc3\xa9t\xc3\xa9.txt", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt"}))
            << archive;
    }
    const JobMessages m = extract(test::archive_fixtures() / "names_dos.zip", tmp_ / "dos");
    EXPECT_EQ(read_file(tmp_ / "dos/caf\xc3\xa9.txt"), "cafe");
}

TEST_F(ExtractJob, ArchivesOfNoKindOrUnreadableEndWithOneErrorAndNoStarted) {
    write_file(tmp_ / "notes.txt", "x");
    write_file(tmp_ / "junk.zip", "this is not a zip archive at all");
    for (const char* name : {"notes.txt", "junk.zip", "missing.zip"}) {
        const JobMessages m = extract(tmp_ / name, tmp_ / "out");
        ASSERT_EQ(m.all.size(), 2u) << name;
        EXPECT_FALSE(m.started()) << name;
        ASSERT_EQ(m.errors().size(), 1u);
        EXPECT_EQ(m.errors()[0].path, tmp_ / name);
        if (std::string(name) == "notes.txt") {
            EXPECT_EQ(m.errors()[0].error, "Unsupported archive format (zip or 7z only).");
        }
        EXPECT_EQ(m.finished().files_done, 0u);
        EXPECT_EQ(m.finished().error_count, 1u);
    }
    EXPECT_FALSE(fs::exists(tmp_ / "out"));
}

}  // namespace
}  // namespace tf
