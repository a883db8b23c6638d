#include "util/latch.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tf {
namespace {

using namespace std::chrono_literals;

TEST(Latch, OpensAtZeroAndStaysOpen) {
    Latch latch(3);
    EXPECT_FALSE(latch.try_wait());
    latch.count_down(2);
    EXPECT_FALSE(latch.try_wait());
    EXPECT_FALSE(latch.wait_for(1ms)) << "no one counts it down";
    latch.count_down(5);  // past zero: stays at zero
    EXPECT_TRUE(latch.try_wait());
    EXPECT_TRUE(latch.wait_for(0ms));
    latch.wait();
    latch.count_down();
    EXPECT_TRUE(latch.try_wait());
}

// Two threads hand a turn to each other through a latch each round, the count-down racing
// the other's look and sleep: every wake-up arrives (a lost one fails the round after a
// minute instead of hanging the program).
TEST(Latch, NoWakeUpIsLostBetweenTwoThreads) {
    constexpr int kRounds = 5'000;
    std::vector<std::unique_ptr<Latch>> to_b, to_a;
    for (int i = 0; i < kRounds; ++i) {
        to_b.push_back(std::make_unique<Latch>(1));
        to_a.push_back(std::make_unique<Latch>(1));
    }
    std::atomic<int> lost_by_b{-1};
    std::thread b([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (!to_b[i]->wait_for(60s)) {
                lost_by_b = i;
                return;
            }
            to_a[i]->count_down();
        }
    });
    int lost_by_a = -1;
    for (int i = 0; i < kRounds; ++i) {
        to_b[i]->count_down();
        if (!to_a[i]->wait_for(60s)) {
            lost_by_a = i;
            break;
        }
    }
    b.join();
    EXPECT_EQ(lost_by_a, -1) << "round whose wake-up never reached the main thread";
    EXPECT_EQ(lost_by_b.load(), -1) << "round whose wake-up never reached the other thread";
}

}  // namespace
}  // namespace tf
