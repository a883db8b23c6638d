// A source folder put aside and another folder put in its place while a copy or a move
// runs: the job goes on in the folders it planned only. The other folder's files are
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

class FolderSwappedForAnother : public ::testing::TestWithParam<SwapCase> {};

TEST_P(FolderSwappedForAnother, BeforeItsFirstItemIsAnItemErrorAndNothingOfTheOtherMoves) {
    const SwapCase& c = GetParam();
    zt::TempDir t;
    make_trees(t.path());
    fs::create_directories(t / "dst");
    TransferHooks hooks;
    bool swapped = false;
    hooks.before_item = [&](const TransferItem& item) {
        if (swapped || item.source.parent_path() != t / "src/tree/sub") return;
        swapped = true;
        fs::rename(t / "src/tree/sub", t / "sub.real");
        fs::rename(t / "outside", t / "src/tree/sub");
    };
    if (c.emulated_cross_device)
        hooks.rename = [](const Path&, const Path&, bool) -> tf::Result<void> {
            return std::unexpected(tf::os_error(EXDEV));
        };
    const auto req = c.move ? zt::move_req({t / "src/tree"}, t / "dst") : zt::copy_req({t / "src/tree"}, t / "dst");
    auto run = zt::run_transfer(req, {}, hooks);
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(run.finished().has_value());
    EXPECT_TRUE(zt::has_changed_folder_error(run)) << ::testing::PrintToString(run.errors().size());
    EXPECT_GE(run.finished()->error_count, 1u);
    // The other folder, now in the tree, is whole and nothing of it reached the destination.
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(read_file(t / "src/tree/sub" / zt::file_name(i)), "outside " + zt::file_name(i));
    EXPECT_EQ(read_file(t / "src/tree/sub/deep/g"), "outside g");
    EXPECT_TRUE(files_holding(t / "dst", "outside").empty());
    // The user's folder, put aside, keeps every file; the rest of the tree went.
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(read_file(t / "sub.real" / zt::file_name(i)), "user " + zt::file_name(i));
    EXPECT_EQ(read_file(t / "sub.real/deep/g"), "user g");
    EXPECT_EQ(read_file(t / "dst/tree/a"), "user a");
    EXPECT_EQ(read_file(t / "dst/tree/z"), "user z");
    EXPECT_EQ(fs::exists(t / "src/tree/a"), !c.move);
}

INSTANTIATE_TEST_SUITE_P(Jobs, FolderSwappedForAnother,
                         ::testing::Values(SwapCase{"Copy", false, false}, SwapCase{"Move", true, false},
                                           SwapCase{"MoveAcrossFileSystems", true, true}),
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
