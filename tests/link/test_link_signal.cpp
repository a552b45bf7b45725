#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "link/LinkSignal.h"

using namespace std::chrono_literals;

namespace {

// Two threads hand a token back and forth, each waking the other: a lost
// wake-up leaves one waiting out its whole bound, and the wait says so.
TEST(LinkSignal, EveryHandOverWakesTheWaiterAndNoneIsLost)
{
    constexpr int kRounds = 20000;
    LinkSignal toB;
    LinkSignal toA;
    std::atomic<int> token{0};
    std::atomic<int> missedByB{0};
    std::thread b([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (!toB.waitUntil([&] { return token.load(std::memory_order_acquire) == 2 * i + 1; }, 20s))
                missedByB.fetch_add(1);
            token.store(2 * i + 2, std::memory_order_release);
            toA.notify();
        }
    });
    int missedByA = 0;
    for (int i = 0; i < kRounds; ++i) {
        token.store(2 * i + 1, std::memory_order_release);
        toB.notify();
        if (!toA.waitUntil([&] { return token.load(std::memory_order_acquire) == 2 * i + 2; }, 20s))
            ++missedByA;
    }
    b.join();
    EXPECT_EQ(missedByA, 0);
    EXPECT_EQ(missedByB.load(), 0);
    EXPECT_EQ(token.load(), 2 * kRounds);
}

TEST(LinkSignal, AWaitWithoutAWakeEndsAtItsBoundAndAnswersTheCondition)
{
    LinkSignal signal;
    const auto start = LinkSignal::Clock::now();
    EXPECT_FALSE(signal.waitUntil([] { return false; }, 30ms));
    EXPECT_GE(LinkSignal::Clock::now() - start, 30ms);
    EXPECT_TRUE(signal.waitUntil([] { return true; }, 10s));

    // A sleeper wakes on notify long before its bound.
    std::atomic<bool> ready{false};
    std::atomic<bool> answered{false};
    std::thread waiter([&] { answered = signal.waitUntil([&] { return ready.load(); }, 60s); });
    std::this_thread::sleep_for(50ms);
    const auto woken = LinkSignal::Clock::now();
    ready = true;
    signal.notify();
    waiter.join();
    EXPECT_TRUE(answered.load());
    EXPECT_LT(LinkSignal::Clock::now() - woken, 30s);
}

}  // namespace
