// The plan of a transfer: its items, their whole paths rebuilt from folder and name, and
// the kinds, sizes and identities the work relies on.
#include "zembops/transfer_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "zembops_test_util.h"

using namespace zembops;
using zt::write_file;
namespace fs = std::filesystem;

namespace {

// The part of a planned item that expect_rows compares. The identity and the refusal text are left
// out; tests that need them read the plan itself.
struct Row {
    fs::path source;
    fs::path destination;
    ItemKind kind;
    bool top_level;
    std::uint64_t size;
};

std::vector<Row> rows(const std::vector<TransferItem>& items) {
    std::vector<Row> out;
    for (const auto& it : items) out.push_back(Row{it.source, it.destination, it.kind, it.top_level, it.size});
    return out;
}

// Both lists are taken by value, so sorting them leaves the caller's plan in its own order.
// Sources must be unique within a list, since rows with equal keys could pair up differently on
// the two sides.
void expect_rows(std::vector<Row> got, std::vector<Row> want) {
    // A folder's entries come in the system's order: compare as sets, folders before their entries.
    auto key = [](const Row& r) { return r.source.native(); };
    // A folder's path is a prefix of its entries' paths and a shorter prefix sorts first, so "src"
    // lands before "src/a.txt" in both lists.
    std::sort(got.begin(), got.end(), [&](const Row& a, const Row& b) { return key(a) < key(b); });
    std::sort(want.begin(), want.end(), [&](const Row& a, const Row& b) { return key(a) < key(b); });
    // A differing count ends this helper before the loop could index past the shorter list. It
    // returns only from here: the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(want[i].source.native());
        // native() compares the exact text. Comparing paths with == goes element by element and
        // would let a doubled separator pass as a single one.
        EXPECT_EQ(got[i].source.native(), want[i].source.native());
        EXPECT_EQ(got[i].destination.native(), want[i].destination.native());
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].top_level, want[i].top_level);
        EXPECT_EQ(got[i].size, want[i].size);
    }
}

}  // namespace

TEST(TransferPlan, ATreeGivesEveryEntryWithItsPathsKindAndSize) {
    zt::TempDir t;
    const fs::path src = t.path() / "src";
    fs::create_directories(src / "sub" / "deeper");
    write_file(src / "a.txt", "12345");
    write_file(src / "sub" / "b.bin", std::string(300, 'b'));
    write_file(src / "sub" / "deeper" / "c", "");
    write_file(t.path() / "loose", "xy");
    const fs::path dst = t.path() / "dst";

    const auto plan = plan_transfer(transfer_request(false, {src, t.path() / "loose"}, dst, false));
    expect_rows(rows(plan),
                {
                    {src, dst / "src", ItemKind::Folder, true, 0},
                    {src / "a.txt", dst / "src" / "a.txt", ItemKind::File, false, 5},
                    {src / "sub", dst / "src" / "sub", ItemKind::Folder, false, 0},
                    {src / "sub" / "b.bin", dst / "src" / "sub" / "b.bin", ItemKind::File, false, 300},
                    {src / "sub" / "deeper", dst / "src" / "sub" / "deeper", ItemKind::Folder, false, 0},
                    {src / "sub" / "deeper" / "c", dst / "src" / "sub" / "deeper" / "c", ItemKind::File, false, 0},
                    {t.path() / "loose", dst / "loose", ItemKind::File, true, 2},
                });
    // Each folder comes before its entries, and the identities of the files are planned.
    auto pos = [&](const fs::path& p) {
        // Gives the item's index in the plan, or plan.size() for a source that is not there.
        return std::find_if(plan.begin(), plan.end(), [&](const TransferItem& i) { return i.source == p; }) -
               plan.begin();
    };
    // Order has to be checked on the plan itself, because expect_rows sorts its copies and would
    // accept any order.
    EXPECT_LT(pos(src / "sub"), pos(src / "sub" / "b.bin"));
    EXPECT_LT(pos(src / "sub"), pos(src / "sub" / "deeper"));
    EXPECT_LT(pos(src / "sub" / "deeper"), pos(src / "sub" / "deeper" / "c"));
    for (const auto& it : plan) {
        if (it.kind == ItemKind::File) {
            EXPECT_TRUE(it.source_id.has_value()) << it.source;
        }
    }
}

TEST(TransferPlan, TopLevelPathsComeBackExactlyAsGiven) {
    zt::TempDir t;
    fs::create_directories(t.path() / "d");
    write_file(t.path() / "d" / "x", "1");
    write_file(t.path() / "d" / "y", "22");
    // A move back names each item's target itself, under any name and in any folder.
    TransferRequest req;
    req.is_move = true;
    // The doubled separator is deliberate: a plan that normalized or rebuilt this path would give
    // "d/x", which still opens the file but is not the text that was given.
    req.roots.push_back(TransferRoot{t.path() / "d//x", t.path() / "back" / "renamed"});
    req.roots.push_back(TransferRoot{t.path() / "d" / "y", t.path() / "elsewhere//y"});
    req.roots.push_back(TransferRoot{t.path() / "d" / "missing", t.path() / "m"});
    const auto plan = plan_transfer(req);
    // Stops the test here on a wrong count, since the lines below index plan[0] to plan[2].
    ASSERT_EQ(plan.size(), 3U);
    EXPECT_EQ(plan[0].source.native(), (t.path() / "d//x").native());
    EXPECT_EQ(plan[0].destination.native(), (t.path() / "back" / "renamed").native());
    EXPECT_EQ(plan[0].size, 1U);
    EXPECT_EQ(plan[1].destination.native(), (t.path() / "elsewhere//y").native());
    EXPECT_EQ(plan[1].size, 2U);
    // A missing source is planned as an empty file, its failure shows at its turn.
    EXPECT_EQ(plan[2].kind, ItemKind::File);
    EXPECT_EQ(plan[2].size, 0U);
    // With no file at that path there is no identity to record, so the optional stays empty.
    EXPECT_FALSE(plan[2].source_id.has_value());
    for (const auto& it : plan) EXPECT_TRUE(it.top_level);
}

TEST(TransferPlan, AFolderIntoItselfIsPlannedAsItsRefusalAlone) {
    zt::TempDir t;
    fs::create_directories(t.path() / "f" / "inner");
    write_file(t.path() / "f" / "inner" / "z", "z");
    // The target would be f/inner/f, inside the source, so a copy would keep meeting its own
    // output. One item in the plan shows that neither "inner" nor "z" was planned.
    const auto plan = plan_transfer(transfer_request(false, {t.path() / "f"}, t.path() / "f" / "inner", false));
    ASSERT_EQ(plan.size(), 1U);
    EXPECT_EQ(plan[0].kind, ItemKind::Refused);
    EXPECT_TRUE(plan[0].top_level);
    EXPECT_FALSE(plan[0].refusal.empty());
}

TEST(TransferPlan, PathInJoinsAsTheSlashOperatorDoes) {
    // The cases vary how the folder ends: "/a/b/" gives "/a/b/c" with no second separator, ""
    // gives plain "c" with no leading one, and "a//" keeps both of its own as "a//c".
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {"/a/b", "c"}, {"/a/b/", "c"}, {"", "c"}, {"/", "c"}, {"a//", "c"}, {"rel", "long name with spaces.txt"}};
    for (const auto& [folder, name] : cases) EXPECT_EQ(path_in(folder, name).native(), (folder / name).native());
}

// A link met in a folder is planned as a link, with its own size (not its target's).
TEST(Links, APlannedLinkIsALinkOfItsOwnSize) {
    zt::TempDir t;
    const fs::path src = t.path() / "src";
    const fs::path dst = t.path() / "dst";
    write_file(src / "target.txt", std::string(40, 't'));
    // The link's text is relative, so it resolves from src, where the link lies, and not from the
    // working directory.
    fs::create_symlink("target.txt", src / "link");
    const auto plan = plan_transfer(transfer_request(false, {src}, dst, false));
    // The link's size is the length of its text: "target.txt" has 10 characters. Following the
    // link would give 40, the size of the file it points to, and the kind File.
    expect_rows(rows(plan), {
                                {src, dst / "src", ItemKind::Folder, true, 0},
                                {src / "target.txt", dst / "src" / "target.txt", ItemKind::File, false, 40},
                                {src / "link", dst / "src" / "link", ItemKind::Link, false, 10},
                            });
}
