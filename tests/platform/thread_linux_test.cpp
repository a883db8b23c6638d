// Threads and quit requests where Linux has its own facilities: the processor count
// follows the affinity set with sched_setaffinity, and SIGTERM and SIGINT reach the quit
// callback.
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/quit_signals.h"
#include "platform/thread.h"

namespace tf::platform {
namespace {

using namespace std::chrono_literals;

// The count follows the processors the caller may run on, as `taskset` sets them.
TEST(Thread, ProcessorCountFollowsTheAffinity) {
    EXPECT_GE(processor_count(), 1u);
    std::size_t pinned = 0;
    ASSERT_TRUE(run_on_joined_thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) pinned = processor_count();
    }));
    EXPECT_EQ(pinned, 1u);
}

// Each request reaches the callback on the watching thread; dropping the watch stops it.
// Run in a child process: the signals are blocked and sent to the whole process there.
TEST(QuitSignals, TermAndIntReachTheCallback) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(
            {
                std::atomic<int> calls{0};
                auto watch = watch_quit_signals([&] { ++calls; });
                if (!watch) std::_Exit(2);
                ::kill(::getpid(), sig);
                const auto deadline = std::chrono::steady_clock::now() + 60s;
                while (calls == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
                watch->reset();
                std::_Exit(calls == 1 ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace tf::platform
