// The real Zone.Identifier stream: a marked zip's extracted and opened members carry its
// mark as the system wrote it.
#include <gtest/gtest.h>

#include "archive/extract_job.h"
#include "archive/extract_job_support.h"
#include "archive/made_zip.h"
#include "archive/member_copy.h"
#include "platform/origin_mark.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Wine 8 keeps no named streams: GetVolumeInformationByHandleW answers its drives without
// FILE_NAMED_STREAMS, so the zip itself gets no mark (the calls made are seen on both
// systems in tests/archive/origin_mark_test.cpp).
TEST_F(ExtractJob, WindowsOnly_ExtractedAndOpenedMembersCarryTheArchivesZoneStream) {
    const std::string mark = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://example.invalid/tool.zip\r\n";
    const fs::path zip = test::make_written_zip(tmp_ / "tool.zip", {{"setup.exe", "MZ"}});
    ASSERT_TRUE(platform::write_origin_mark(zip, mark));
    ASSERT_EQ(platform::read_origin_mark(zip), mark);
    const test::JobMessages m = extract(zip, tmp_ / "out");
    EXPECT_EQ(m.finished().files_done, 1u);
    EXPECT_EQ(platform::read_origin_mark(tmp_ / "out" / "setup.exe"), mark);
    const MemberCopyOutcome opened = copy_member_to_temp(zip, "setup.exe", "tarnwickfiler_open", "setup.exe");
    ASSERT_TRUE(std::holds_alternative<MemberCopied>(opened));
    EXPECT_EQ(platform::read_origin_mark(std::get<MemberCopied>(opened).path), mark);
}

}  // namespace
}  // namespace tf
