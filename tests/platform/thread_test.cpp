// Threads of the platform layer: detached bodies run and a throw stays at the thread's
// edge, and a scoped thread is joined by its owner.
#include "platform/thread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace tf::platform {
namespace {

using namespace std::chrono_literals;

TEST(Thread, DetachedBodyRuns) {
    struct Spawner {
        const char* name;
        std::function<bool(std::function<void()>)> spawn;
    };
    const Spawner spawners[] = {
        {"default", [](std::function<void()> b) { return spawn_detached(std::move(b)).has_value(); }},
        {"default stack", [](std::function<void()> b) { return spawn_detached_thread(std::move(b)); }},
        {"small stack", [](std::function<void()> b) { return spawn_detached_thread(std::move(b), 256 << 10); }},
    };
    for (const Spawner& s : spawners) {
        SCOPED_TRACE(s.name);
        std::promise<int> done;
        auto result = done.get_future();
        ASSERT_TRUE(s.spawn([&done] { done.set_value(7); }));
        ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
        EXPECT_EQ(result.get(), 7);
        // A body that throws is stopped at the thread's edge; the process goes on.
        std::promise<void> thrown;
        auto after = thrown.get_future();
        ASSERT_TRUE(s.spawn([&thrown] {
            struct Signal {
                std::promise<void>& p;
                ~Signal() { p.set_value(); }
            } signal{thrown};
            throw std::runtime_error("worker failure");
        }));
        ASSERT_EQ(after.wait_for(60s), std::future_status::ready);
    }
}

// Every start runs its body, each start awaited before the next, as the workers' are (on
// Windows a std::thread detached as soon as it was made was lost now and then, its body
// never run: this case failed one run in two under Wine).
TEST(Thread, EveryDetachedStartRunsItsBody) {
    constexpr int kStarts = 3000;
    const std::function<bool(std::function<void()>)> spawners[] = {
        [](std::function<void()> b) { return spawn_detached(std::move(b)).has_value(); },
        [](std::function<void()> b) { return spawn_detached_thread(std::move(b)); },
    };
    for (const auto& spawn : spawners) {
        auto ran = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < kStarts; ++i) {
            ASSERT_TRUE(spawn([ran] { ran->fetch_add(1); }));
            const auto end = std::chrono::steady_clock::now() + 60s;
            while (ran->load() <= i && std::chrono::steady_clock::now() < end) std::this_thread::yield();
            ASSERT_EQ(ran->load(), i + 1) << "start " << i << " never ran";
        }
    }
}

TEST(Thread, JoinWaitsForTheBody) {
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    auto t = ScopedThread::start([&] {
        while (!release) std::this_thread::yield();
        finished = true;
    });
    ASSERT_TRUE(t.has_value()) << t.error().text;
    EXPECT_TRUE(t->joinable());
    EXPECT_FALSE(finished);
    release = true;
    t->join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(t->joinable());
    t->join();  // a second join does nothing
}

// Dropping a thread or assigning over it waits for the body: it never outlives its owner.
TEST(Thread, DroppedOrReplacedThreadIsJoined) {
    std::atomic<int> finished{0};
    auto body = [&] {
        std::this_thread::sleep_for(20ms);
        ++finished;
    };
    {
        auto t = ScopedThread::start(body);
        ASSERT_TRUE(t.has_value());
    }
    EXPECT_EQ(finished, 1);
    auto a = ScopedThread::start(body);
    ASSERT_TRUE(a.has_value());
    *a = std::move(*ScopedThread::start(body));
    EXPECT_GE(finished, 2);
    ScopedThread moved = std::move(*a);
    EXPECT_FALSE(a->joinable());
    moved.join();
    EXPECT_EQ(finished, 3);
}

}  // namespace
}  // namespace tf::platform
