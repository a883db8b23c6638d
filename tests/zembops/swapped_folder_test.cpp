// A source folder put aside and another folder put in its place while a copy or a move
// runs (and the same for a destination folder the job made): the job goes on in the
// folders it planned or made only. The other folder's files are
// neither read into the destination nor moved, the user's files all stay (at the source
// or the destination), and the folder that changed is an item error. The swap happens at
// a chosen moment (before the job's first item inside the folder), so each run meets it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "swapped_folder_support.h"
#include "zembops/copy_move.h"
#include "zembops_test_util.h"

using namespace zembops;
using zt::read_file;
using zt::write_file;
namespace fs = std::filesystem;
namespace fsx = tf::platform;

namespace {

constexpr int kFiles = 6;

// t/src/tree: a, sub/f0..f5, sub/deep/g, z; t/outside: f0..f5, deep/g, the same names with
// other bytes.
void make_trees(const fs::path& t) {
    write_file(t / "src/tree/a", "user a");
    write_file(t / "src/tree/z", "user z");
    for (int i = 0; i < kFiles; ++i) {
        write_file(t / "src/tree/sub" / zt::file_name(i), "user " + zt::file_name(i));
        write_file(t / "outside" / zt::file_name(i), "outside " + zt::file_name(i));
    }
    write_file(t / "src/tree/sub/deep/g", "user g");
    write_file(t / "outside/deep/g", "outside g");
}

// `dir` holds the files of the trees above with the bytes of `who` ("user", "outside").
void expect_holds(const fs::path& dir, const std::string& who) {
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(read_file(dir / zt::file_name(i)), who + " " + zt::file_name(i));
    EXPECT_EQ(read_file(dir / "deep/g"), who + " g");
}

// The files of the tree outside `sub` reached the destination (and left the source after a move).
void expect_the_rest_arrived(const fs::path& t, bool move) {
    EXPECT_EQ(read_file(t / "dst/tree/a"), "user a");
    EXPECT_EQ(read_file(t / "dst/tree/z"), "user z");
    EXPECT_EQ(fs::exists(t / "src/tree/a"), !move);
}

// Every file below `dir` whose content `bad` begins.
std::vector<fs::path> files_holding(const fs::path& dir, const std::string& bad) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file() && !it->is_symlink() && read_file(it->path()).starts_with(bad))
            out.push_back(it->path());
    return out;
}

struct SwapCase {
    const char* name;
    bool move;
    bool emulated_cross_device;  // the move's rename says EXDEV: copy, then source removal
};

std::vector<SwapCase> swap_cases() {
    return {SwapCase{"Copy", false, false}, SwapCase{"Move", true, false},
            SwapCase{"MoveAcrossFileSystems", true, true}};
}

// The job of `c` on t/src/tree into t/dst; before its first item inside t/src/tree/sub,
// `folder` goes to `aside` and t/outside takes its place (`swapped` tells it happened).
zt::JobRun run_with_swap(const fs::path& t, const SwapCase& c, const fs::path& folder, const fs::path& aside,
                         zt::Answerer answer, bool& swapped) {
    TransferHooks hooks;
    hooks.before_item = [&](const TransferItem& item) {
        if (swapped || item.source.parent_path() != t / "src/tree/sub") return;
        swapped = true;
        fs::rename(folder, aside);
        fs::rename(t / "outside", folder);
    };
    if (c.emulated_cross_device)
        hooks.rename = [](const Path&, const Path&, bool) -> tf::Result<void> {
            return std::unexpected(tf::os_error(EXDEV));
        };
    const auto req = c.move ? zt::move_req({t / "src/tree"}, t / "dst") : zt::copy_req({t / "src/tree"}, t / "dst");
    return zt::run_transfer(req, std::move(answer), hooks);
}

class FolderSwappedForAnother : public ::testing::TestWithParam<SwapCase> {};

TEST_P(FolderSwappedForAnother, BeforeItsFirstItemIsAnItemErrorAndNothingOfTheOtherMoves) {
    const SwapCase& c = GetParam();
    zt::TempDir t;
    make_trees(t.path());
    fs::create_directories(t / "dst");
    bool swapped = false;
    auto run = run_with_swap(t.path(), c, t / "src/tree/sub", t / "sub.real", {}, swapped);
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(run.finished().has_value());
    EXPECT_TRUE(zt::has_changed_folder_error(run)) << ::testing::PrintToString(run.errors().size());
    EXPECT_GE(run.finished()->error_count, 1u);
    // The other folder, now in the tree, is whole and nothing of it reached the destination.
    expect_holds(t / "src/tree/sub", "outside");
    EXPECT_TRUE(files_holding(t / "dst", "outside").empty());
    // The user's folder, put aside, keeps every file; the rest of the tree went.
    expect_holds(t / "sub.real", "user");
    expect_the_rest_arrived(t.path(), c.move);
}

INSTANTIATE_TEST_SUITE_P(Jobs, FolderSwappedForAnother, ::testing::ValuesIn(swap_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The destination's side: once the job made the destination folder of `sub`, and before
// its first item goes there, that folder is put aside and the other folder put in its
// place. The job goes on in the folder it made only: the other folder is neither written
// to nor has a file of it replaced, the folder that changed is an item error, and every
// file of the user that did not arrive stays at its source.
class DestinationFolderSwappedForAnother : public ::testing::TestWithParam<SwapCase> {};

TEST_P(DestinationFolderSwappedForAnother, BeforeItsFirstItemIsAnItemErrorAndNothingLandsInTheOther) {
    const SwapCase& c = GetParam();
    zt::TempDir t;
    make_trees(t.path());
    fs::create_directories(t / "dst");
    const fs::path dst_sub = t / "dst/tree/sub";
    bool swapped = false;
    // Every question is answered Replace all: a file of the other folder met by a name
    // would be replaced.
    auto run = run_with_swap(t.path(), c, dst_sub, t / "made.real", zt::always(ctl::ReplaceAll{}), swapped);
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(run.finished().has_value());
    EXPECT_TRUE(zt::has_changed_folder_error(run)) << ::testing::PrintToString(run.errors().size());
    EXPECT_GE(run.finished()->error_count, 1u);
    EXPECT_TRUE(run.conflicts.empty());
    // The other folder holds its own files only, each with its own bytes.
    std::vector<fs::path> other;
    for (auto it = fs::recursive_directory_iterator(dst_sub); it != fs::recursive_directory_iterator(); ++it)
        if (!it->is_directory()) other.push_back(fs::relative(it->path(), dst_sub));
    EXPECT_EQ(other.size(), static_cast<std::size_t>(kFiles + 1)) << ::testing::PrintToString(other);
    expect_holds(dst_sub, "outside");
    // Nothing of it reached the folder the job made; the user's files of `sub` stay at the
    // source, the rest of the tree arrived.
    EXPECT_TRUE(files_holding(t / "made.real", "outside").empty());
    expect_holds(t / "src/tree/sub", "user");
    expect_the_rest_arrived(t.path(), c.move);
}

INSTANTIATE_TEST_SUITE_P(Jobs, DestinationFolderSwappedForAnother, ::testing::ValuesIn(swap_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder left alone keeps working the ordinary way: the emptied folders of a move go,
// and a folder opened for the job is no obstacle to its own removal.
TEST(FolderSwappedForAnother, WithoutASwapTheMoveEmptiesAndRemovesTheTree) {
    zt::TempDir t;
    make_trees(t.path());
    fs::create_directories(t / "dst");
    auto run = zt::run_transfer(zt::move_req({t / "src/tree"}, t / "dst"));
    EXPECT_TRUE(run.errors().empty());
    EXPECT_FALSE(fs::exists(t / "src/tree"));
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(read_file(t / "dst/tree/sub" / zt::file_name(i)), "user " + zt::file_name(i));
    EXPECT_EQ(read_file(t / "dst/tree/sub/deep/g"), "user g");
}

}  // namespace
