/*
 * Checks that runAtLowPriority runs work on another thread with a raised nice value, returns once
 * the work has ended and passes its exception to the caller.
 */
#include "Mirel/Support/LowPriorityThread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace mirel::support {
namespace {

// Linux keeps a nice value per thread, so passing the thread id reads this thread's value alone.
int niceOfThisThread() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST(LowPriorityThreadTest, RunsTheWorkBelowTheCallersPriorityAndLeavesTheCallerAsItWas) {
    // On a thread of the test's own, since the lowering must not stay with the caller.
    std::thread([] {
        const int callerNice = niceOfThisThread();
        const pid_t caller = gettid();
        pid_t ranOn = caller;
        int workNice = callerNice;
        runAtLowPriority([&] {
            ranOn = gettid();
            workNice = niceOfThisThread();
        });
        EXPECT_NE(ranOn, caller);
        // Nice values end at 19, so a caller already near the limit is lowered by less.
        EXPECT_EQ(workNice, std::min(callerNice + kLowerPriorityBy, 19));
        EXPECT_EQ(niceOfThisThread(), callerNice);
    }).join();
}

TEST(LowPriorityThreadTest, WaitsForTheWorkAndRethrowsItsFailure) {
    // A plain bool is enough, because the call returns only after the work has finished.
    bool finished = false;
    runAtLowPriority([&] {
        std::this_thread::yield();
        finished = true;
    });
    EXPECT_TRUE(finished);
    EXPECT_THROW(runAtLowPriority([] { throw std::runtime_error("render failed"); }),
                 std::runtime_error);
}

}  // namespace
}  // namespace mirel::support
