#include "app/conflict_names.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

// A conflict question of each kind of job, its destination a local file that exists with
// "a (2).txt" beside it: a local destination is offered the next free name and refuses a
// clashing one; an upload's destination is the server's, which no local file describes.
TEST(ConflictNames, OnlyALocalDestinationIsCheckedAgainstThisMachinesFiles) {
    test::TempDir t;
    test::write_file(t / "a.txt", "x");
    test::write_file(t / "a (2).txt", "x");
    for (const zembops::JobKind kind : {zembops::JobKind::Copy, zembops::JobKind::Upload}) {
        const bool local = kind != zembops::JobKind::Upload;
        SCOPED_TRACE(local ? "copy" : "upload");
        std::vector<zembops::Job> jobs(1);
        jobs[0].id = 1;
        jobs[0].kind = kind;
        const ConflictsSeen before = conflicts_seen(jobs);
        jobs[0].pending_conflict = t / "a.txt";
        jobs[0].conflict_name = "a.txt";
        offer_free_names(jobs, before);
        EXPECT_EQ(jobs[0].conflict_name, local ? "a (3).txt" : "a.txt");
        jobs[0].conflict_name = "a (2).txt";
        EXPECT_EQ(conflict_rename_refusal(jobs[0]).has_value(), local);
    }
}

}  // namespace
}  // namespace tf
