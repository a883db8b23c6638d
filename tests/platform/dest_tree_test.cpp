// The hidden temporaries of a destination tree: which names are one, and which of them a
// later writer removes from a folder (those whose process has ended).
#include "platform/dest_tree.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/exited_process.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Checks how a temporary's name is read back into a process id, and how that id decides whether a
// leftover file may be removed. The cleanup test puts the same set of names in a root and its
// subfolder, for an ended process, a running one and the test itself, then cleans one folder at a
// time. This helper returns a folder's names as a set, so directory order plays no part in the
// comparisons.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

TEST(DestTree, TemporaryNamesGiveTheirProcess) {
    const struct {
        const char* name;
        std::optional<int> pid;
    } cases[] = {
        {".tarnwickfiler-tmp-4242-0", 4242},
        {".tarnwickfiler-tmp-7-19", 7},
        {".tarnwickfiler-tmp-4242", std::nullopt},
        {".tarnwickfiler-tmp-x-1", std::nullopt},
        {".tarnwickfiler-tmp--1", std::nullopt},
        {".tarnwickfiler-tmp-0-1", std::nullopt},
        {".tarnwickfiler-tmp-12-1a", std::nullopt},
        {"tarnwickfiler-tmp-12-1", std::nullopt},
        {".tarnwickfiler-tmp-99999999999-1", std::nullopt},
    };
    // A name counts only with its leading dot, a positive id that fits an int and an all-digit
    // counter: 4242 alone lacks the counter, 0 is refused and 99999999999 is above the int range.
    for (const auto& c : cases) EXPECT_EQ(platform::temporary_name_process(c.name), c.pid) << c.name;
}

TEST(DestTree, StaleTemporariesGoOnlyFromTheFolderAskedAndOnlyWhereTheirProcessEnded) {
    // Kept in scope for the whole test, so that its id still belongs to a live process when the
    // cleanup looks.
    const test::RunningProcess running;
    ASSERT_TRUE(running.id().has_value());
    const auto ended = test::exited_process_id();
    ASSERT_TRUE(ended.has_value());
    const std::string alive = std::to_string(*running.id());
    const std::string dead = std::to_string(*ended);
    const std::string self = std::to_string(platform::current_process_id());
    test::TempDir tmp;
    const fs::path sub = tmp / "sub";
    for (const fs::path& dir : {tmp.path(), sub}) {
        test::write_file(dir / (".tarnwickfiler-tmp-" + dead + "-3"), "killed");
        test::write_file(dir / (".tarnwickfiler-tmp-" + alive + "-2"), "another program's, running");
        test::write_file(dir / (".tarnwickfiler-tmp-" + self + "-1"), "this program's, being named");
        test::write_file(dir / ".tarnwickfiler-tmp-x-1", "not a temporary of ours");
        test::write_file(dir / "keep.txt", "keep");
    }
    fs::create_directories(sub / (".tarnwickfiler-tmp-" + dead + "-4"));  // a folder stays
    // Taken before the first cleanup, to show that cleaning sub leaves the same stale name in the
    // root alone.
    const std::set<std::string> before = names_in(tmp.path());
    platform::DestTree tree(tmp.path());
    const std::string parts[] = {"sub"};
    tree.remove_stale_temporaries(parts);
    // Of the six names in sub only the dead process's file, ending in -3, is gone.
    EXPECT_EQ(names_in(sub),
              (std::set<std::string>{".tarnwickfiler-tmp-" + alive + "-2", ".tarnwickfiler-tmp-" + self + "-1",
                                     ".tarnwickfiler-tmp-x-1", ".tarnwickfiler-tmp-" + dead + "-4", "keep.txt"}));
    EXPECT_EQ(names_in(tmp.path()), before);
    // No parts means the root of the tree itself.
    tree.remove_stale_temporaries({});
    EXPECT_FALSE(fs::exists(tmp / (".tarnwickfiler-tmp-" + dead + "-3")));
    EXPECT_TRUE(fs::exists(tmp / (".tarnwickfiler-tmp-" + alive + "-2")));
    // A folder that is not there is left alone.
    const std::string gone[] = {"gone"};
    tree.remove_stale_temporaries(gone);
}

}  // namespace
}  // namespace tf
