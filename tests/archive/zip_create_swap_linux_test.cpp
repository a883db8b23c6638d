// A folder of the tree being packed exchanged with a link to an outside folder holding
// files of the same names (renameat2 RENAME_EXCHANGE): once after the plan, and again and
// again by a thread while the whole job runs. No entry ever holds the outside folder's
// bytes, and a file of the tree left out is an item error. Linux: the exchange of a folder
// with a link is the kernel's RENAME_EXCHANGE.
#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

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

constexpr int kFiles = 200;

std::string file_name(int i) { return "f" + std::to_string(i); }

bool exchange(const fs::path& a, const fs::path& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

void make_trees(const fs::path& t) {
    write_file(t / "tree/a", "user a");
    for (int i = 0; i < kFiles; ++i) {
        write_file(t / "tree/sub" / file_name(i), "user " + file_name(i));
        write_file(t / "outside" / file_name(i), "outside " + file_name(i));
    }
    fs::create_symlink(t / "outside", t / "link");
}

test::JobMessages pack(const fs::path& t, const std::function<void()>& after_plan = {}) {
    return test::run_body(
        [&](zembops::JobReporter& out, tf::Receiver<zembops::JobControl>& control, const ArchiveJobHooks& given) {
            ArchiveJobHooks hooks = given;
            hooks.after_plan = after_plan;
            zip_create_thread(out, control, {t / "tree"}, t / "out.zip", hooks);
        });
}

TEST(ZipCreateSwap, AFolderExchangedWithALinkAfterThePlanIsAnItemErrorPerFile) {
    test::TempDir t;
    make_trees(t.path());
    bool swapped = false;
    const test::JobMessages m = pack(t.path(), [&] { swapped = exchange(t / "tree/sub", t / "link"); });
    ASSERT_TRUE(swapped);
    const auto entries = test::zip_entries(t / "out.zip");
    for (const auto& [name, data] : entries) EXPECT_FALSE(data.starts_with("outside")) << name;
    EXPECT_EQ(entries.at("tree/a"), "user a");
    EXPECT_EQ(m.errors().size(), std::size_t{kFiles});
    for (const auto& e : m.errors()) EXPECT_EQ(e.error, platform::folder_changed_error().text) << e.path;
}

TEST(ZipCreateSwap, AFolderExchangedWithALinkAgainAndAgainWhileThePackRuns) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        test::TempDir t;
        make_trees(t.path());
        std::atomic<bool> stop{false};
        std::atomic<long> exchanges{0};
        std::thread swapper([&] {
            while (!stop.load())
                if (exchange(t / "tree/sub", t / "link")) exchanges.fetch_add(1);
        });
        while (exchanges.load() == 0) std::this_thread::yield();
        const test::JobMessages m = pack(t.path());
        stop.store(true);
        swapper.join();
        const auto entries = test::zip_entries(t / "out.zip");
        for (const auto& [name, data] : entries) EXPECT_FALSE(data.starts_with("outside")) << name;
        // Each planned file inside the folder is in the archive with the user's bytes, or
        // is an item error; a link met by the plan is an entry of no file inside.
        std::set<fs::path> failed;
        for (const auto& e : m.errors()) failed.insert(e.path);
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "tree/sub/" + file_name(i);
            const auto it = entries.find(name);
            if (it == entries.end()) continue;  // not planned: the plan met the link
            if (!failed.contains(t / name)) EXPECT_EQ(it->second, "user " + file_name(i)) << name;
        }
        EXPECT_EQ(m.finished().error_count, m.errors().size());
    }
}

}  // namespace
}  // namespace tf
