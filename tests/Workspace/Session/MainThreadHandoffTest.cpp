#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "Mirel/Support/MainThread.h"
#include "Workspace/Session/WorkspaceTestApplication.h"

namespace mirel::workspace {
namespace {

TEST(MainThreadHandoffTest, ResultReachesALiveContextWithItsValueOrFailure) {
    ensureWorkspaceTestApplication();
    QObject context;
    int value = 0;
    std::string failure;
    support::runInBackground(
        &context, [] { return 42; }, [&](support::Outcome<int> outcome) { value = outcome.get(); });
    support::runInBackground(
        &context, []() -> int { throw std::runtime_error("refused"); },
        [&](support::Outcome<int> outcome) {
            try {
                outcome.get();
            } catch (const std::exception& error) {
                failure = error.what();
            }
        });
    for (int round = 0; round < 200 && (value == 0 || failure.empty()); ++round) {
        pumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(value, 42);
    EXPECT_EQ(failure, "refused");
}

TEST(MainThreadHandoffTest, ResultIsDroppedWhenTheContextIsDestroyedWhileTheWorkRuns) {
    ensureWorkspaceTestApplication();
    auto context = std::make_unique<QObject>();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished = false;
    bool delivered = false;
    support::runInBackground(
        context.get(),
        [released, &finished] {
            released.wait();
            finished = true;
            return 1;
        },
        [&](support::Outcome<int>) { delivered = true; });
    context.reset();  // destroyed before the work ends
    release.set_value();
    while (!finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pumpEvents();
    EXPECT_FALSE(delivered);
}

// The threads of this process, as the kernel lists them.
std::size_t handoffTestThreadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

TEST(MainThreadHandoffTest, ReservingWorkersStartsOnlyThoseMissing) {
    // Workers left idle by earlier tests count as reserved: the first reservation asks for more
    // than they can be.
    const std::size_t before = handoffTestThreadCount();
    support::reserveIdleWorkers(16);
    const std::size_t reserved = handoffTestThreadCount();
    EXPECT_GT(reserved, before);
    support::reserveIdleWorkers(16);
    EXPECT_EQ(handoffTestThreadCount(), reserved);
    support::reserveIdleWorkers(18);
    EXPECT_EQ(handoffTestThreadCount(), reserved + 2);
}

TEST(MainThreadHandoffTest, WorkWaitingForLaterWorkGetsAThreadWhileWorkersIdle) {
    // More pieces of work than idle workers, each ending only once all of them run: the pool
    // has to start a thread for each piece that finds no idle worker.
    support::reserveIdleWorkers(2);
    constexpr int kPieces = 32;
    struct Meeting {
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0;
        int met = 0;
    };
    // Shared with the pieces, which a failing pool may still run after the test.
    auto meeting = std::make_shared<Meeting>();
    for (int piece = 0; piece < kPieces; ++piece) {
        support::detail::runOnWorker([meeting] {
            std::unique_lock lock(meeting->mutex);
            ++meeting->running;
            meeting->changed.notify_all();
            if (meeting->changed.wait_for(lock, std::chrono::seconds(20),
                                          [&] { return meeting->running == kPieces; })) {
                ++meeting->met;
                meeting->changed.notify_all();
            }
        });
    }
    std::unique_lock lock(meeting->mutex);
    meeting->changed.wait_for(lock, std::chrono::seconds(60),
                              [&] { return meeting->met == kPieces; });
    EXPECT_EQ(meeting->met, kPieces);
}
}  // namespace
}  // namespace mirel::workspace
