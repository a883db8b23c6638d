#pragma once
// The parent side of the kill tests: the kill child (tests/kill_child.cpp) runs one piece
// of work and prints "point N" at each of its points; the test kills it (SIGKILL) either
// at a point the child stops at, or while it runs on past a point the test has read.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/test_paths.h"

namespace tf::test {

struct KillRun {
    int points_seen = 0;
    bool done = false;
};

// Runs the kill child in `mode` with `args` after the mode and stop point, and kills it
// at the stop point, or at the first line "point `race_at`" (-1: never).
inline KillRun run_kill_child(const std::string& mode, int stop, int race_at, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {(binary_dir() / TF_KILL_CHILD).string(), mode, std::to_string(stop)};
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = platform::spawn_piped(argv);
    EXPECT_TRUE(child.has_value()) << (child ? "" : child.error().text);
    KillRun r;
    if (!child) return r;
    platform::PipeLineReader lines(std::move(child->out));
    std::string line;
    while (lines.next(line)) {
        if (line == "done") {
            r.done = true;
            break;
        }
        if (line == "stop") break;
        if (line.starts_with("point ")) {
            ++r.points_seen;
            if (race_at >= 0 && line == "point " + std::to_string(race_at)) break;
        }
    }
    child->process->kill_and_wait();
    return r;
}

// One kill of a run: at the point the child stops at, or after the point it ran past.
struct KillPlan {
    int stop;
    int race_at;
};

// `count` kills among the `points` of a whole run: half stop at a point, half race.
inline std::vector<KillPlan> kill_plans(int points, unsigned seed, int count = 12) {
    std::mt19937 rng(seed);
    std::vector<KillPlan> out;
    for (int i = 0; i < count; ++i) {
        const int at = static_cast<int>(rng() % static_cast<unsigned>(points));
        out.push_back(i % 2 == 0 ? KillPlan{at, -1} : KillPlan{-1, at});
    }
    return out;
}

inline std::string describe(const KillPlan& p) {
    return p.stop >= 0 ? "stopped at point " + std::to_string(p.stop)
                       : "killed after point " + std::to_string(p.race_at);
}

}  // namespace tf::test
