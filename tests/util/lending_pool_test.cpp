#include "util/lending_pool.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "util/latch.h"

namespace tf {
namespace {

// Rounds of threads that each take an object, hold it while the others hold theirs, give it
// back and end: no object is lent to two of them at once, and the pool ends with as many
// objects as were lent at once, whatever the number of threads that used them.
TEST(LendingPool, ThreadsThatEndShareAsManyObjectsAsWereLentAtOnce) {
    struct Slot {
        std::atomic<int> users{0};
        int uses = 0;
    };
    constexpr int kAtOnce = 4;
    constexpr int kRounds = 20;
    LendingPool<Slot> pool;
    std::atomic<int> shared{0};
    std::atomic<int> uses{0};
    for (int round = 0; round < kRounds; ++round) {
        Latch all_lent(kAtOnce);
        std::vector<std::thread> threads;
        for (int t = 0; t < kAtOnce; ++t)
            threads.emplace_back([&] {
                const auto slot = pool.take();
                if (slot->users.fetch_add(1) != 0) shared.fetch_add(1);
                ++slot->uses;
                all_lent.arrive_and_wait();
                slot->users.fetch_sub(1);
                uses.fetch_add(1);
            });
        for (auto& t : threads) t.join();
    }
    EXPECT_EQ(shared.load(), 0);
    EXPECT_EQ(uses.load(), kAtOnce * kRounds);
    EXPECT_EQ(pool.kept(), static_cast<std::size_t>(kAtOnce));
    std::vector<LendingPool<Slot>::Lent> all;
    int total = 0;
    for (int i = 0; i < kAtOnce; ++i) {
        all.push_back(pool.take());
        total += all.back()->uses;
    }
    EXPECT_EQ(total, kAtOnce * kRounds) << "every use was of one of the objects kept";
}

}  // namespace
}  // namespace tf
