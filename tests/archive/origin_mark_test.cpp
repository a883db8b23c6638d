// Files taken out of an archive carry the archive's mark of where it came from: each file
// an extraction or a copy out writes, and the copy made to open a member. The platform's
// mark calls are stood in for, so the calls made are seen on either system; a file that
// cannot be marked is an item error (an opened copy is not opened).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "archive/copy_out_job.h"
#include "archive/extract_job.h"
#include "archive/member_copy.h"
#include "archive_jobs_support.h"
#include "extract_job_support.h"
#include "made_zip.h"
#include "platform/origin_mark.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::JobMessages;

const std::string kMark = "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://example.invalid/\r\n";

// Stands in for the platform's marks: the archive `marked` carries kMark, every write is
// recorded, and writes to `refused` fail.
class MarkRecorder {
public:
    MarkRecorder(fs::path marked, fs::path refused = {}) : marked_(std::move(marked)), refused_(std::move(refused)) {
        platform::set_origin_mark_hooks_for_tests(
            {[this](const fs::path& p) -> std::optional<std::string> {
                 if (p == marked_) return kMark;
                 return std::nullopt;
             },
             [this](const fs::path& p, std::string_view mark) -> Result<void> {
                 if (p == refused_) return std::unexpected(Error{"stream refused", std::nullopt});
                 std::lock_guard lock(mutex_);
                 written_[path_utf8(p)] = std::string(mark);
                 return {};
             }});
    }
    ~MarkRecorder() { platform::set_origin_mark_hooks_for_tests({}); }
    std::map<std::string, std::string> written() {
        std::lock_guard lock(mutex_);
        return written_;
    }

private:
    fs::path marked_, refused_;
    std::mutex mutex_;
    std::map<std::string, std::string> written_;
};

TEST_F(ExtractJob, ExtractedFilesCarryTheArchivesMarkAndAnUnmarkableOneIsAnError) {
    const fs::path zip = test::make_written_zip(tmp_ / "tool.zip", {{"setup.exe", "MZ"}, {"doc/readme.txt", "r"}});
    const fs::path dest = tmp_ / "out";
    {
        MarkRecorder marks(zip);
        const JobMessages m = extract(zip, dest);
        EXPECT_EQ(m.finished().files_done, 2u);
        EXPECT_EQ(marks.written(), (std::map<std::string, std::string>{
                                       {path_utf8(dest / "setup.exe"), kMark},
                                       {path_utf8(dest / "doc" / "readme.txt"), kMark},
                                   }));
    }
    {
        MarkRecorder unmarked(tmp_ / "another.zip");  // this archive carries no mark
        const JobMessages m = extract(zip, tmp_ / "plain");
        EXPECT_EQ(m.finished().files_done, 2u);
        EXPECT_TRUE(unmarked.written().empty());
    }
    {
        MarkRecorder refusing(zip, tmp_ / "refused" / "setup.exe");
        const JobMessages m = extract(zip, tmp_ / "refused");
        EXPECT_EQ(m.finished().files_done, 1u);
        EXPECT_EQ(m.finished().error_count, 1u);
        ASSERT_EQ(m.errors().size(), 1u);
        EXPECT_EQ(m.errors()[0].path, tmp_ / "refused" / "setup.exe");
        EXPECT_EQ(m.errors()[0].error, platform::origin_mark_failed_text(Error{"stream refused", std::nullopt}));
    }
}

TEST_F(ExtractJob, CopiedOutAndOpenedMembersCarryTheArchivesMark) {
    const fs::path zip = test::make_written_zip(tmp_ / "tool.zip", {{"setup.exe", "MZ"}});
    const fs::path dest = tmp_ / "copied";
    fs::create_directories(dest);
    MarkRecorder marks(zip);
    const JobMessages m = test::run_body([&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control,
                                             const ArchiveJobHooks& hooks) {
        copy_from_archive_thread(out, control, zip, dest, {ArchiveCopyItem{"setup.exe", dest / "setup.exe"}}, hooks);
    });
    EXPECT_EQ(m.finished().files_done, 1u);
    const MemberCopyOutcome opened = copy_member_to_temp(zip, "setup.exe", "tarnwickfiler_open", "setup.exe");
    ASSERT_TRUE(std::holds_alternative<MemberCopied>(opened));
    const fs::path copy = std::get<MemberCopied>(opened).path;
    EXPECT_EQ(marks.written(), (std::map<std::string, std::string>{
                                   {path_utf8(dest / "setup.exe"), kMark},
                                   {path_utf8(copy), kMark},
                               }));
}

}  // namespace
}  // namespace tf
