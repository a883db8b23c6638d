// A source folder exchanged with a link to an outside folder holding files of the same
// names (renameat2 RENAME_EXCHANGE), during a copy, a move on one file system and a move
// onto another (/dev/shm): once at a chosen moment (a hook before the job's first or
// second item inside the folder) and again and again by a thread while the whole job
// runs. The outside folder stays untouched, every file of the user stays (at the source
// or the destination), and a folder the job could not follow is an item error: never a
// clean end with the outside folder's bytes under the user's names. The same exchanges at
// the destination (of a folder the job made or merges into, with a link or another real
// folder) never put a file into the other folder nor replace one of it. Linux: the
// exchange of a folder with a link is the kernel's RENAME_EXCHANGE.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/file_ops.h"
#include "same_device.h"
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

// A thread that exchanges two items (the folder and the link) as fast as it can, from its
// first exchange (the constructor returns then) until it is dropped.
class Swapper {
public:
    explicit Swapper(const Trees& trees) : Swapper(trees.sub(), trees.link()) {}
    Swapper(fs::path a, fs::path b)
        : thread_([this, a = std::move(a), b = std::move(b)] {
              while (!stop_.load())
                  if (exchange(a, b)) exchanges_.fetch_add(1);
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

// The destination's side: the folder `sub` of the destination tree exchanged, again and
// again while the job runs, with a link to the outside folder or with another real folder
// beside it holding files of the same names. The exchanges start before the job, the
// destination folder already there (the job merges into it), or once the job made it and
// is about to put its first item there. Every question is answered Replace all, so a file
// of the other folder met by a name would be replaced. Whatever each exchange met, the
// other folder keeps exactly its files and bytes, every file of the user is in the user's
// folder (wherever the exchanges left it) or still at its source, and a file that did not
// arrive is told by an item error.
struct DestinationCase {
    std::string name;
    JobCase job;
    bool real_folder;     // the other item is a real folder, not a link to one
    bool before_the_job;  // the exchanges start before the job (else once it made `sub`)
};

std::vector<DestinationCase> destination_cases() {
    std::vector<DestinationCase> out;
    for (const JobCase& job : job_cases())
        for (const auto& [suffix, real, before] :
             {std::tuple{"LinkBeforeTheJob", false, true}, std::tuple{"LinkOnceMade", false, false},
              std::tuple{"FolderOnceMade", true, false}})
            out.push_back(DestinationCase{std::string(job.name) + suffix, job, real, before});
    return out;
}

void PrintTo(const DestinationCase& c, std::ostream* os) { *os << c.name; }

class SwappedAtTheDestination : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(SwappedAtTheDestination, AgainAndAgainWhileTheJobRuns) {
    const DestinationCase& c = GetParam();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        zt::TempDir t;
        std::optional<zt::TempDir> shm;
        if (c.job.other_fs) {
            shm.emplace(fs::path("/dev/shm"));
            if (same_fs(t.path(), shm->path())) GTEST_SKIP() << "/dev/shm is not another file system here";
        }
        const fs::path dst = shm ? shm->path() : t / "dst";
        Trees trees(t.path(), 300);
        // The other item lies beside the destination tree, on its file system: a link to the
        // outside folder, or a real folder of the outside folder's files (and a mark).
        const fs::path other = dst / "other";
        if (c.real_folder) {
            for (int i = 0; i < trees.files; ++i) write_file(other / zt::file_name(i), "outside " + zt::file_name(i));
            write_file(other / "mark", "other");
        } else {
            fs::create_directories(dst);
            fs::create_symlink(t / "outside", other);
        }
        const fs::path dst_sub = dst / "tree/sub";
        if (c.before_the_job) fs::create_directories(dst_sub);
        std::optional<Swapper> swapper;
        if (c.before_the_job) swapper.emplace(dst_sub, other);
        TransferHooks hooks;
        hooks.before_item = [&](const TransferItem& item) {
            if (!swapper && item.source.parent_path() == trees.sub()) swapper.emplace(dst_sub, other);
        };
        const auto req = c.job.move ? zt::move_req({t / "src/tree"}, dst) : zt::copy_req({t / "src/tree"}, dst);
        const zt::JobRun run = zt::run_transfer(req, zt::always(ctl::ReplaceAll{}), hooks);
        swapper.reset();
        ASSERT_TRUE(run.finished().has_value());
        // The user's folder is whichever of the two places holds a real folder without the
        // mark; the other real folder is at the other place.
        auto is_users = [&](const fs::path& p) {
            const auto m = fsx::lstat_info(p);
            return m && m->type == fsx::FileType::Directory && !fs::exists(p / "mark");
        };
        ASSERT_TRUE(is_users(dst_sub) || is_users(other));
        const fs::path user = is_users(dst_sub) ? dst_sub : other;
        const fs::path other_folder = !c.real_folder ? t / "outside" : user == dst_sub ? other : dst_sub;
        // The other folder: its files with their bytes, nothing more.
        int count = 0;
        for (const auto& e : fs::directory_iterator(other_folder)) {
            ++count;
            if (e.path().filename() != "mark")
                EXPECT_EQ(read_file(e.path()), "outside " + e.path().filename().string()) << e.path();
        }
        EXPECT_EQ(count, trees.files + (c.real_folder ? 1 : 0));
        trees.expect_outside_untouched();
        Trees::expect_nothing_outside_in(user);
        int missing = 0;
        for (int i = 0; i < trees.files; ++i) {
            const std::string want = "user " + zt::file_name(i);
            const bool arrived = fs::exists(user / zt::file_name(i));
            if (arrived) EXPECT_EQ(read_file(user / zt::file_name(i)), want);
            if (!c.job.move || !arrived) EXPECT_EQ(read_file(trees.sub() / zt::file_name(i)), want);
            if (!arrived) ++missing;
        }
        if (missing > 0) {
            EXPECT_GE(run.finished()->error_count, 1u) << missing << " missing";
        }
        EXPECT_EQ(read_file(dst / "tree/a"), "user a");
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, SwappedAtTheDestination, ::testing::ValuesIn(destination_cases()),
                         [](const auto& info) { return info.param.name; });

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
