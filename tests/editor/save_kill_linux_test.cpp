// An editor save killed (SIGKILL) at each of its steps, in the kill child
// (tests/kill_child.cpp, a Linux program): the file holds its old bytes or its new ones,
// and the next save, by another process, leaves no temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor_file.h"
#include "support/files.h"
#include "support/kill_points.h"
#include "support/temp_dir.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// The names in the folder other than the file itself.
std::vector<std::string> others(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "notes.txt") out.push_back(e.path().filename().string());
    return out;
}

TEST(SaveKillPoints, AKilledSaveLeavesOldOrNewBytesAndTheNextSaveNoTemporary) {
    test::TempDir t;
    const std::string old_bytes(50'000, 'o');
    const std::string new_bytes(100'000, 'n');
    const fs::path whole = t / "whole" / "notes.txt";
    test::write_file(whole, old_bytes);
    const test::KillRun run = test::run_kill_child("save", -1, -1, {whole.string(), new_bytes});
    ASSERT_TRUE(run.done);
    // Made, written, synced, closed, renamed, the folder synced.
    ASSERT_EQ(run.points_seen, 6);
    EXPECT_EQ(test::read_file(whole), new_bytes);

    int left_behind = 0;
    for (int stop = 0; stop < run.points_seen; ++stop) {
        SCOPED_TRACE("killed at step " + std::to_string(stop));
        const fs::path file = t / ("run" + std::to_string(stop)) / "notes.txt";
        test::write_file(file, old_bytes);
        test::run_kill_child("save", stop, -1, {file.string(), new_bytes});
        const std::string after = test::read_file(file);
        EXPECT_TRUE(after == old_bytes || after == new_bytes);
        if (!others(file.parent_path()).empty()) ++left_behind;
        // The next save removes what the killed one left, whatever its process id.
        ASSERT_TRUE(write_editor_file(file, "saved again").has_value());
        EXPECT_EQ(test::read_file(file), "saved again");
        EXPECT_TRUE(others(file.parent_path()).empty());
    }
    // A kill before the rename left the killed run's temporary: the case the next save mends.
    EXPECT_GT(left_behind, 0);
}

}  // namespace
}  // namespace tf
