// An encode killed (SIGKILL) with the program at seeded points, in a child process: the
// output name holds nothing until the complete file is put there, so whatever the moment
// of the kill, the output name is free or holds the whole output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/kill_points.h"
#include "support/temp_dir.h"
#include "tool_script.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

TEST(EncodeKillPoints, AKillLeavesTheOutputNameFreeOrHoldingTheWholeOutput) {
    test::TempDir t;
    // Six pieces, each written when the gate of the input's folder lets it through and then
    // logged (the output is named by the descriptor ffmpeg inherits);
    // the gate's end (the child gone) ends it. Each run has a gate of its own, so that an
    // ffmpeg left by a killed run never takes the next run's lines.
    write_tool_script(t / "ffmpeg",
                      "prev=; for a in \"$@\"; do [ \"$prev\" = -i ] && in=\"$a\"; prev=\"$a\"; out=\"$a\"; done\n"
                      "exec 4<\"$(dirname \"$in\")/gate\"\n"
                      "i=0\n"
                      "while [ $i -lt 6 ]; do\n"
                      "  read -r line <&4 || exit 1\n"
                      "  i=$((i+1))\n"
                      "  printf 'piece%d-' $i >> \"$out\"\n"
                      "  echo \"wrote $i\" >&2\n"
                      "done\n"
                      "exit 0\n");
    write_tool_script(t / "ffprobe", "echo 2.000000\n");
    const std::string complete = "piece1-piece2-piece3-piece4-piece5-piece6-";
    auto args = [&](const fs::path& folder) {
        test::write_file(folder / "in.mov", "input");
        EXPECT_EQ(::mkfifo((folder / "gate").c_str(), 0600), 0);
        return std::vector<std::string>{(folder / "in.mov").string(), (t / "ffmpeg").string(), (t / "ffprobe").string(),
                                        (folder / "gate").string()};
    };
    const test::KillRun whole = test::run_kill_child("encode", -1, -1, args(t / "whole"));
    ASSERT_TRUE(whole.done);
    ASSERT_GT(whole.points_seen, 0);
    ASSERT_EQ(test::read_file(t / "whole/in_h264_240p.mp4"), complete);
    int round = 0;
    for (const test::KillPlan& p : test::kill_plans(whole.points_seen, 61u)) {
        const fs::path folder = t / ("run" + std::to_string(round++));
        test::run_kill_child("encode", p.stop, p.race_at, args(folder));
        const fs::path output = folder / "in_h264_240p.mp4";
        if (fs::exists(output))
            EXPECT_EQ(test::read_file(output), complete) << "under the output name, " << test::describe(p);
        // Only the input, the gate, the output and ffmpeg's hidden file can be there.
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "in.mov" || name == "gate" || name == "in_h264_240p.mp4" ||
                        name.starts_with(".tarnwickfiler-tmp-"))
                << name;
        }
    }
}

}  // namespace
}  // namespace tf
