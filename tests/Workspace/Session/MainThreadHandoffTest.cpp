#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <future>
#include <memory>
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

}  // namespace
}  // namespace mirel::workspace
