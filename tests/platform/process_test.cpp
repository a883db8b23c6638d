// The process runner and piped children against the tests' child program
// (process_child.cpp, beside the test program on both systems): outputs and exit codes,
// descendants that hold the pipes, time-outs and stops that end the child with them.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/poll_until.h"
#include "support/temp_dir.h"
#include "util/path_utf8.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The number a stop reports as the signal that ended a child (SIGKILL, where signals exist).
constexpr int kKillSignal = 9;

// The child program running `actions` (see process_child.cpp).
std::vector<std::string> child(std::vector<std::string> actions) {
    const auto folder = executable_folder();
    EXPECT_TRUE(folder) << "the test program's folder is unknown";
    const fs::path program =
        path_from_utf8(folder.value_or("")) / path_from_utf8(executable_file_name("tf_process_child"));
    actions.insert(actions.begin(), path_utf8(program));
    return actions;
}

TEST(RunProcess, OutputsExitCodesAndSignals) {
    struct Case {
        const char* name;
        std::vector<std::string> actions;
        int exit_code;
        std::string out, err;
    };
    const Case cases[] = {
        {"both texts of a non-zero exit are kept", {"out=out%0a", "err=err%0a", "exit=3"}, 3, "out\n", "err\n"},
        {"bytes that are not UTF-8 pass as they are",
         {"out=a%ffb", "err=%c0"},
         0,
         "a\xff"
         "b",
         "\xc0"},
        {"standard input is empty", {"read-input", "out=done%0a"}, 0, "read 0\ndone\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = run_process(child(c.actions));
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(r->exit_code, c.exit_code);
        EXPECT_FALSE(r->signaled);
        EXPECT_EQ(r->out, c.out);
        EXPECT_EQ(r->err, c.err);
    }
}

TEST(RunProcess, AFloodOnStandardErrorDoesNotBlockTheReader) {
    // 4 MiB on stderr while stdout stays open, then one line on stdout.
    auto r = run_process(child({"zeros-err=4194304", "out=end%0a"}), 8u << 20);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->err.size(), 4194304u);
    EXPECT_EQ(r->out, "end\n");
}

TEST(RunProcess, ADescendantHoldingThePipesDoesNotHoldTheCaller) {
    const auto start = std::chrono::steady_clock::now();
    auto r = run_process(child({"out=hi%0a", "descendant=30", "exit=0"}));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->out, "hi\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "the reader waited for the descendant";
}

TEST(RunProcess, ASleeperIsKilledWithItsGroupAtTheTimeOut) {
    test::TempDir t;
    const fs::path pidfile = t / "child.pid";
    // The child must have started its descendant and told its number before the time-out
    // stops the group, and no test can make a starved child hurry: a round whose child was
    // stopped before that is run again with a longer time-out.
    struct Round {
        std::chrono::milliseconds timeout;
        const char* text;
    };
    std::string pid_text;
    for (const Round round : {Round{300ms, " 0.3 s"}, Round{1500ms, " 1.5 s"}, Round{5000ms, " 5 s"}}) {
        SCOPED_TRACE(round.text);
        auto r = run_process(child({"descendant=60," + path_utf8(pidfile), "sleep=60"}), 1 << 20, round.timeout);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().text.find(round.text), std::string::npos) << r.error().text;
        if (fs::exists(pidfile)) {
            pid_text = test::read_file(pidfile);
            break;
        }
    }
    ASSERT_FALSE(pid_text.empty()) << "the child never came to start its descendant";
    // The descendant went with the group.
    const int descendant = std::stoi(pid_text);
    EXPECT_TRUE(test::poll_until([&] { return !process_exists(descendant); })) << "the descendant still runs";
}

TEST(RunProcess, StartFailuresAreErrors) {
    test::TempDir t;
    test::write_file(t / "not-a-program", "not a program\n");
    auto missing = run_process({path_utf8(t / "missing")});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().os_code, ENOENT);
    EXPECT_FALSE(run_process({path_utf8(t / "not-a-program")}));
    EXPECT_FALSE(run_process({}));
}

TEST(PipedChild, LinesOfBothPipesAndTheExit) {
    auto c = spawn_piped(child({"out=one%0d%0atwo%0a%0alast", "err=e1%0a", "exit=4"}));
    ASSERT_TRUE(c) << c.error().text;
    PipeLineReader out(std::move(c->out), 4);
    std::vector<std::string> lines;
    std::string line;
    while (out.next(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last"}));
    PipeLineReader err(std::move(c->err));
    ASSERT_TRUE(err.next(line));
    EXPECT_EQ(line, "e1");
    EXPECT_FALSE(err.next(line));
    std::optional<ExitStatus> st;
    for (int i = 0; i < 1000 && !st; ++i) {
        auto r = c->process->try_wait();
        ASSERT_TRUE(r);
        st = *r;
        if (!st) c->process->wait_exit_for(50ms);
    }
    ASSERT_TRUE(st);
    EXPECT_EQ(st->code, 4);
    EXPECT_FALSE(st->signal);
    // Reaped once; asking again gives the same status, and a late kill reaches nobody.
    c->process->kill_and_wait();
    auto again = c->process->try_wait();
    ASSERT_TRUE(again && *again);
    EXPECT_EQ((*again)->code, 4);
}

TEST(PipedChild, KillEndsTheGroupAndTheReadersSeeTheEnd) {
    auto c = spawn_piped(child({"descendant=60", "sleep=60", "out=never"}));
    ASSERT_TRUE(c) << c.error().text;
    c->process->kill_and_wait();
    EXPECT_TRUE(c->process->reaped());
    auto st = c->process->try_wait();
    ASSERT_TRUE(st && *st);
    EXPECT_EQ((*st)->signal, kKillSignal);
    // Every holder of the pipes is gone, so reading ends.
    PipeLineReader out(std::move(c->out));
    std::string line;
    EXPECT_FALSE(out.next(line));
}

}  // namespace
}  // namespace tf::platform
