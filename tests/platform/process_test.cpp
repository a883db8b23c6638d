// The process runner and piped children against small shell scripts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>

#include "platform/process.h"
#include "support/files.h"
#include "support/poll_until.h"
#include "support/temp_dir.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> sh(const std::string& body) { return {"/bin/sh", "-c", body}; }

TEST(RunProcess, OutputsExitCodesAndSignals) {
    struct Case {
        const char* name;
        std::string body;
        int exit_code;
        bool signaled;
        std::string out, err;
    };
    const Case cases[] = {
        {"both texts of a non-zero exit are kept", "echo out; echo err >&2; exit 3", 3, false, "out\n", "err\n"},
        {"bytes that are not UTF-8 pass as they are", "printf 'a\\377b'; printf '\\300' >&2", 0, false,
         "a\xff"
         "b",
         "\xc0"},
        {"death by a signal", "kill -TERM $$", 128 + SIGTERM, true, "", ""},
        {"standard input is empty", "cat; echo done", 0, false, "done\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = run_process(sh(c.body));
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(r->exit_code, c.exit_code);
        EXPECT_EQ(r->signaled, c.signaled);
        EXPECT_EQ(r->out, c.out);
        EXPECT_EQ(r->err, c.err);
    }
}

TEST(RunProcess, AFloodOnStandardErrorDoesNotBlockTheReader) {
    // 4 MiB on stderr while stdout stays open, then one line on stdout.
    auto r = run_process(sh("head -c 4194304 /dev/zero >&2; echo end"), 8u << 20);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->err.size(), 4194304u);
    EXPECT_EQ(r->out, "end\n");
}

TEST(RunProcess, ADescendantHoldingThePipesDoesNotHoldTheCaller) {
    const auto start = std::chrono::steady_clock::now();
    auto r = run_process(sh("echo hi; sleep 30 & exit 0"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "hi\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "the reader waited for the background sleep";
}

TEST(RunProcess, ASleeperIsKilledWithItsGroupAtTheTimeOut) {
    test::TempDir t;
    const fs::path pidfile = t / "child.pid";
    // The shell must have started the grandchild and told its number before the time-out
    // kills the group, and no test can make a starved shell hurry: a round whose shell was
    // killed before that is run again with a longer time-out.
    struct Round {
        std::chrono::milliseconds timeout;
        const char* text;
    };
    std::string pid_text;
    for (const Round round : {Round{300ms, " 0.3 s"}, Round{1500ms, " 1.5 s"}, Round{5000ms, " 5 s"}}) {
        SCOPED_TRACE(round.text);
        auto r = run_process(sh("sleep 60 & echo $! > '" + pidfile.string() + ".part'; mv '" + pidfile.string() +
                                ".part' '" + pidfile.string() + "'; wait"),
                             1 << 20, round.timeout);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().text.find(round.text), std::string::npos) << r.error().text;
        if (fs::exists(pidfile)) {
            pid_text = test::read_file(pidfile);
            break;
        }
    }
    ASSERT_FALSE(pid_text.empty()) << "the shell never came to start its grandchild";
    // The grandchild went with the group.
    const pid_t grandchild = std::stoi(pid_text);
    EXPECT_TRUE(test::poll_until([&] { return ::kill(grandchild, 0) != 0; })) << "the grandchild still runs";
}

TEST(RunProcess, StartFailuresAreErrors) {
    test::TempDir t;
    test::write_file(t / "not-exec", "#!/bin/sh\n");
    auto missing = run_process({(t / "missing").string()});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().os_code, ENOENT);
    auto denied = run_process({(t / "not-exec").string()});
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().os_code, EACCES);
    // A bare name is looked up in absolute PATH folders only.
    EXPECT_TRUE(run_process({"true"}));
}

TEST(PipedChild, LinesOfBothPipesAndTheExit) {
    auto c = spawn_piped(sh("printf 'one\\r\\ntwo\\n\\nlast'; printf 'e1\\n' >&2; exit 4"));
    ASSERT_TRUE(c);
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
    auto c = spawn_piped(sh("sleep 60 & sleep 60; echo never"));
    ASSERT_TRUE(c);
    c->process->kill_and_wait();
    EXPECT_TRUE(c->process->reaped());
    auto st = c->process->try_wait();
    ASSERT_TRUE(st && *st);
    EXPECT_EQ((*st)->signal, SIGKILL);
    // Every holder of the pipes is gone, so reading ends.
    PipeLineReader out(std::move(c->out));
    std::string line;
    EXPECT_FALSE(out.next(line));
}

}  // namespace
}  // namespace tf::platform
