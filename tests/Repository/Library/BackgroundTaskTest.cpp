#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Mirel/Repository/Library/BackgroundTask.h"

namespace mirel::repository {
namespace {

// Leaving the scope of a task waits for its work, which may use the scope's locals.
TEST(BackgroundTaskTest, DestructionWaitsForTheWork) {
    std::atomic<bool> done{false};
    {
        BackgroundTask<void> task([&done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done = true;
        });
    }
    EXPECT_TRUE(done);

    // Also when the scope is left by an exception, and when another task is assigned over it.
    int value = 0;
    try {
        BackgroundTask<void> task([&value] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            value = 1;
        });
        throw std::runtime_error("leaving");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(value, 1);
    BackgroundTask<int> task([&value] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ++value;
    });
    task = BackgroundTask<int>([] { return 0; });
    EXPECT_EQ(value, 2);
    EXPECT_EQ(task.get(), 0);
}

// Detached work runs while its caller goes on; waiting for it waits for all of it.
TEST(BackgroundTaskTest, DetachedWorkEndsByTheWaitForIt) {
    std::atomic<int> ended{0};
    for (int index = 0; index < 4; ++index) {
        runDetached([&ended] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++ended;
        });
    }
    EXPECT_LT(ended.load(), 4);
    waitForDetachedWork();
    EXPECT_EQ(ended.load(), 4);
    // Nothing running: the wait returns at once.
    waitForDetachedWork();
}

TEST(BackgroundTaskTest, ResultsAndFailuresReachTheCaller) {
    BackgroundTask<int> result([] { return 42; });
    BackgroundTask<int> failure([]() -> int { throw std::runtime_error("failed"); });
    EXPECT_EQ(result.get(), 42);
    EXPECT_THROW(failure.get(), std::runtime_error);
    EXPECT_FALSE(result.valid());
}

// Tasks that wait for one another all run, however many are waiting at once.
TEST(BackgroundTaskTest, WorkWaitingForOtherWorkNeverStalls) {
    constexpr int kWaiting = 16;
    std::atomic<bool> release{false};
    BackgroundTask<void> gate([&release] {
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<BackgroundTask<int>> waiters;
    for (int index = 0; index < kWaiting; ++index) {
        waiters.emplace_back([&release, index] {
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return index;
        });
    }
    BackgroundTask<void> releaser([&release] { release = true; });
    int sum = 0;
    for (auto& waiter : waiters) {
        sum += waiter.get();
    }
    EXPECT_EQ(sum, kWaiting * (kWaiting - 1) / 2);
}

}  // namespace
}  // namespace mirel::repository
