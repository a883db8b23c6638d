// A source folder exchanged with a link to an outside folder holding files of the same
// names (renameat2 RENAME_EXCHANGE), during a copy, a move on one file system and a move
// onto another (/dev/shm): once at a chosen moment (a hook before the job's first or
// second item inside the folder) and again and again by a thread while the whole job
// runs. The outside folder stays untouched, every file of the user stays (at the source
// or the destination), and a folder the job could not follow is an item error: never a
// clean end with the outside folder's bytes under the user's names. Linux: the exchange of
// a folder with a link is the kernel's RENAME_EXCHANGE.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_ops.h"
#include "swapped_folder_support.h"
#include "zembops/copy_move.h"
#include "zembops/delete_job.h"
#include "zembops_test_util.h"

using namespace zembops;
using zt::read_file;
using zt::write_file;
namespace fs = std::filesystem;
namespace fsx = tf::platform;

namespace {

bool same_fs(const fs::path& a, const fs::path& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

bool exchange(const fs::path& a, const fs::path& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// t/src/tree: a, sub/f0..f<n-1>, z; t/outside: f0..f<n-1> with other bytes; t/link, a link
// to t/outside, the one exchanged with t/src/tree/sub.
struct Trees {
    fs::path t;
    int files;
    Trees(const fs::path& root, int n) : t(root), files(n) {
        write_file(t / "src/tree/a", "user a");
        write_file(t / "src/tree/z", "user z");
        for (int i = 0; i < files; ++i) {
            write_file(t / "src/tree/sub" / zt::file_name(i), "user " + zt::file_name(i));
            write_file(t / "outside" / zt::file_name(i), "outside " + zt::file_name(i));
        }
        fs::create_symlink(t / "outside", t / "link");
    }
    fs::path sub() const { return t / "src/tree/sub"; }
    fs::path link() const { return t / "link"; }

    // The outside folder holds its files, each with its own bytes, and nothing more.
    void expect_outside_untouched() const {
        int count = 0;
        for (const auto& e : fs::directory_iterator(t / "outside")) {
            ++count;
            EXPECT_EQ(read_file(e.path()), "outside " + e.path().filename().string()) << e.path();
        }
        EXPECT_EQ(count, files);
    }
    // No file below `dst` holds the outside folder's bytes (links are not followed).
    static void expect_nothing_outside_in(const fs::path& dst) {
        for (auto it = fs::recursive_directory_iterator(dst); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file() && !it->is_symlink())
                EXPECT_FALSE(read_file(it->path()).starts_with("outside")) << it->path();
    }
    // Where the user's folder is now: at its place or at the link's, whichever is a folder.
    fs::path user_folder() const {
        auto m = fsx::lstat_info(sub());
        if (m && m->type == fsx::FileType::Directory) return sub();
        return link();
    }
};

// A thread that exchanges the folder and the link as fast as it can, from its first
// exchange (the constructor returns then) until it is dropped.
class Swapper {
public:
    explicit Swapper(const Trees& trees)
        : thread_([this, &trees] {
              while (!stop_.load())
                  if (exchange(trees.sub(), trees.link())) exchanges_.fetch_add(1);
          }) {
        while (exchanges_.load() == 0) std::this_thread::yield();
    }
    ~Swapper() {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> exchanges_{0};
    std::thread thread_;
};

struct JobCase {
    const char* name;
    bool move;
    bool other_fs;  // the destination on /dev/shm
};

std::vector<JobCase> job_cases() {
    return {JobCase{"Copy", false, false}, JobCase{"Move", true, false}, JobCase{"MoveAcrossFileSystems", true, true}};
}
std::string case_name(const ::testing::TestParamInfo<JobCase>& info) { return info.param.name; }

class LinkSwappedIn : public ::testing::TestWithParam<JobCase> {
protected:
    void SetUp() override {
        if (GetParam().other_fs) {
            shm_.emplace(fs::path("/dev/shm"));
            if (same_fs(t_.path(), shm_->path())) GTEST_SKIP() << "/dev/shm is not another file system here";
        }
    }
    fs::path dst() const { return shm_ ? shm_->path() : t_ / "dst"; }
    TransferRequest request() const {
        fs::create_directories(dst());
        return GetParam().move ? zt::move_req({t_ / "src/tree"}, dst()) : zt::copy_req({t_ / "src/tree"}, dst());
    }

    zt::TempDir t_;
    std::optional<zt::TempDir> shm_;
};

// The exchange before the job's `nth` item inside the folder (1: before the first).
TransferHooks exchange_before(const Trees& trees, int nth, bool& done) {
    TransferHooks hooks;
    auto seen = std::make_shared<int>(0);
    hooks.before_item = [&trees, nth, &done, seen](const TransferItem& item) {
        if (done || item.source.parent_path() != trees.sub() || ++*seen < nth) return;
        done = exchange(trees.sub(), trees.link());
    };
    return hooks;
}

TEST_P(LinkSwappedIn, BeforeTheFolderIsEnteredIsAnItemErrorAndNothingOutsideMoves) {
    Trees trees(t_.path(), 8);
    bool swapped = false;
    auto run = zt::run_transfer(request(), {}, exchange_before(trees, 1, swapped));
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(run.finished().has_value());
    EXPECT_TRUE(zt::has_changed_folder_error(run));
    EXPECT_GE(run.finished()->error_count, 1u);
    trees.expect_outside_untouched();
    Trees::expect_nothing_outside_in(dst());
    // The user's folder, now at the link's place, kept every file.
    for (int i = 0; i < trees.files; ++i)
        EXPECT_EQ(read_file(trees.link() / zt::file_name(i)), "user " + zt::file_name(i));
    EXPECT_EQ(read_file(dst() / "tree/a"), "user a");
}

TEST_P(LinkSwappedIn, InsideTheFolderTheJobGoesOnInTheUsersFolder) {
    Trees trees(t_.path(), 8);
    bool swapped = false;
    auto run = zt::run_transfer(request(), {}, exchange_before(trees, 2, swapped));
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(run.finished().has_value());
    trees.expect_outside_untouched();
    Trees::expect_nothing_outside_in(dst());
    // The folder was open before the exchange: every file comes from the user's folder.
    for (int i = 0; i < trees.files; ++i) {
        EXPECT_EQ(read_file(dst() / "tree/sub" / zt::file_name(i)), "user " + zt::file_name(i));
        EXPECT_EQ(fs::exists(trees.link() / zt::file_name(i)), !GetParam().move);
    }
    EXPECT_TRUE(run.errors().empty()) << run.errors().front().error;
}

// A thread exchanges the folder and the link as fast as it can while the job plans and
// works. Whatever each exchange met, the outside folder is untouched, the destination
// never holds its bytes, every file of the user is at the source or the destination, and
// a file of the user that did not arrive is told by an item error, unless the job met the
// link itself (then carried over as a link, as any link of a tree).
TEST_P(LinkSwappedIn, AgainAndAgainWhileTheJobRuns) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        zt::TempDir t(t_.path());
        std::optional<zt::TempDir> shm;
        if (GetParam().other_fs) shm.emplace(fs::path("/dev/shm"));
        const fs::path dst = shm ? shm->path() : t / "dst";
        fs::create_directories(dst);
        Trees trees(t.path(), 300);
        const auto req = GetParam().move ? zt::move_req({t / "src/tree"}, dst) : zt::copy_req({t / "src/tree"}, dst);
        zt::JobRun run;
        {
            Swapper swapper(trees);
            run = zt::run_transfer(req);
        }
        ASSERT_TRUE(run.finished().has_value());
        trees.expect_outside_untouched();
        Trees::expect_nothing_outside_in(dst);
        const auto got = fsx::lstat_info(dst / "tree/sub");
        const bool carried_link = got && got->type == fsx::FileType::Symlink;
        const fs::path user = trees.user_folder();
        int missing = 0;
        for (int i = 0; i < trees.files; ++i) {
            const std::string want = "user " + zt::file_name(i);
            const fs::path at_dst = dst / "tree/sub" / zt::file_name(i);
            const bool arrived = !carried_link && fs::exists(at_dst);
            if (arrived) EXPECT_EQ(read_file(at_dst), want);
            if (!GetParam().move || !arrived) EXPECT_EQ(read_file(user / zt::file_name(i)), want) << user;
            if (!arrived) ++missing;
        }
        if (missing > 0 && !carried_link) {
            EXPECT_GE(run.finished()->error_count, 1u) << missing << " missing";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, LinkSwappedIn, ::testing::ValuesIn(job_cases()), case_name);

// The permanent delete walks the tree inside its open folders: the same exchanges, again
// and again while it removes the tree, never remove a file of the outside folder.
TEST(LinkSwappedInDuringADelete, NothingOutsideIsRemoved) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        zt::TempDir t;
        Trees trees(t.path(), 300);
        {
            Swapper swapper(trees);
            (void)delete_path_permanently(t / "src/tree");  // a folder met as it changed may fail
        }
        trees.expect_outside_untouched();
    }
}

}  // namespace
