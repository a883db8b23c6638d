// A folder of the tree being packed put aside, and another folder put in its place, once
// the plan is made: the files planned inside it are item errors ("The folder was replaced
// …"), the other folder's files never reach the archive, the rest of the tree is packed.
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "archive/zip_create_job.h"
#include "archive_jobs_support.h"
#include "platform/file_ops.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

TEST(ZipCreateSwap, AFolderSwappedForAnotherAfterThePlanIsAnItemErrorPerFileAndNothingOfTheOther) {
    test::TempDir t;
    write_file(t / "tree/a", "user a");
    write_file(t / "tree/sub/f", "user f");
    write_file(t / "tree/sub/deep/g", "user g");
    write_file(t / "outside/f", "outside f");
    write_file(t / "outside/deep/g", "outside g");
    const test::JobMessages m = test::run_body(
        [&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control, const ArchiveJobHooks& given) {
            ArchiveJobHooks hooks = given;
            hooks.after_plan = [&] {
                fs::rename(t / "tree/sub", t / "sub.real");
                fs::rename(t / "outside", t / "tree/sub");
            };
            zip_create_thread(out, control, {t / "tree"}, t / "out.zip", hooks);
        });
    const auto entries = test::zip_entries(t / "out.zip");
    EXPECT_EQ(entries.at("tree/a"), "user a");
    for (const auto& [name, data] : entries) EXPECT_FALSE(data.starts_with("outside")) << name;
    std::map<fs::path, std::string> errors;
    for (const auto& e : m.errors()) errors[e.path] = e.error;
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[t / "tree/sub/f"], platform::folder_changed_error().text);
    EXPECT_EQ(errors[t / "tree/sub/deep/g"], platform::folder_changed_error().text);
    EXPECT_EQ(m.finished().error_count, 2u);
    EXPECT_EQ(read_file(t / "tree/sub/f"), "outside f");  // only read, and not even that
    EXPECT_EQ(read_file(t / "sub.real/f"), "user f");
}

}  // namespace
}  // namespace tf
