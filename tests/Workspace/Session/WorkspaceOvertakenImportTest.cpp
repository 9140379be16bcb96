#include <gtest/gtest.h>

#include <QObject>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Mirel/Repository/Transactions/SceneMutationTransactionFailures.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Session/WorkspaceOvertakenImport.h"
#include "Workspace/Session/WorkspaceTestApplication.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

// A commit the project on disk moved past: the disk holds `revision`.
std::exception_ptr overtakenAt(std::int64_t revision) {
    return std::make_exception_ptr(
        repository::SceneMutationTransactionFailures::revisionConflict(revision));
}

// Imports that wait, each recording in `events` when it is committed again or fails.
struct OvertakenQueueFixture {
    OvertakenQueueFixture() { ensureWorkspaceTestApplication(); }
    QObject context;
    WorkspaceOvertakenImport queue{context};
    std::vector<std::string> events;

    std::shared_ptr<WorkspaceEditorTask> park(const std::string& name, std::int64_t revision) {
        auto task = WorkspaceEditorTask::make();
        const bool parked = queue.park(
            task, overtakenAt(revision), [this, name] { events.push_back(name + " retried"); },
            [this, name](std::exception_ptr) { events.push_back(name + " failed"); });
        EXPECT_TRUE(parked) << name;
        return task;
    }
};

// A second, third import made while one waits is kept too (never refused), and each is committed
// again in the order made once the workspace holds the revision it waits for; one that waits for a
// later revision holds back those made after it. The queue waits beyond a revision only while the
// first waits for a later one: a ready first is flushed by that revision's adoption, whatever the
// ones behind it wait for.
TEST(WorkspaceOvertakenImportTest, EveryWaitingImportIsResumedInTheOrderMade) {
    OvertakenQueueFixture f;
    f.park("first", 4);
    f.park("second", 6);
    f.park("third", 5);
    EXPECT_EQ(f.queue.parkedCount(), 3u);
    EXPECT_TRUE(f.queue.waitsBeyond(3));
    EXPECT_FALSE(f.queue.waitsBeyond(4));

    f.queue.resume(3);
    EXPECT_TRUE(f.events.empty());
    f.queue.resume(5);
    EXPECT_EQ(f.events, (std::vector<std::string>{"first retried"}));
    // The second, now first, waits for 6; the third behind it is ready but waits with it.
    EXPECT_TRUE(f.queue.waitsBeyond(5));
    EXPECT_FALSE(f.queue.waitsBeyond(6));
    f.queue.resume(6);
    EXPECT_EQ(f.events,
              (std::vector<std::string>{"first retried", "second retried", "third retried"}));
    EXPECT_FALSE(f.queue.isParked());
}

// An import committed again that meets a newer write waits again at the place it was made, ahead
// of one made after it that waits already.
TEST(WorkspaceOvertakenImportTest, AnImportWaitingAgainKeepsItsPlace) {
    OvertakenQueueFixture f;
    const std::uint64_t order = f.queue.nextOrder();
    ASSERT_TRUE(f.queue.park(
        WorkspaceEditorTask::make(), overtakenAt(4), [] {},
        [&](std::exception_ptr) { f.events.push_back("early failed"); }, order));
    f.park("later", 5);
    f.queue.resume(4);
    // The early one, retried, met revision 7 and waits again.
    ASSERT_TRUE(f.queue.park(
        WorkspaceEditorTask::make(), overtakenAt(7), [&] { f.events.push_back("early retried"); },
        [&](std::exception_ptr) { f.events.push_back("early failed"); }, order));
    f.queue.resume(7);
    EXPECT_EQ(f.events, (std::vector<std::string>{"early retried", "later retried"}));
}

// Cancelling ends the import of that task only; a drop (an undo, a restore) ends every one, in the
// order made; a failure that is no overtaken commit, or a cancelled task, is not kept.
TEST(WorkspaceOvertakenImportTest, CancelEndsOneAndDropEndsAll) {
    OvertakenQueueFixture f;
    f.park("first", 4);
    const auto second = f.park("second", 4);
    f.park("third", 4);
    f.queue.cancel(second, std::make_exception_ptr(support::OperationCancelled()));
    EXPECT_EQ(f.events, (std::vector<std::string>{"second failed"}));
    EXPECT_EQ(f.queue.parkedCount(), 2u);
    f.queue.drop(std::make_exception_ptr(support::OperationCancelled()));
    EXPECT_EQ(f.events,
              (std::vector<std::string>{"second failed", "first failed", "third failed"}));
    EXPECT_FALSE(f.queue.isParked());

    auto cancelled = WorkspaceEditorTask::make();
    cancelled->cancel();
    EXPECT_FALSE(f.queue.park(
        cancelled, overtakenAt(4), [] {}, [](std::exception_ptr) {}));
    EXPECT_FALSE(f.queue.park(
        WorkspaceEditorTask::make(),
        std::make_exception_ptr(repository::SceneMutationTransactionFailures::noOperations()),
        [] {}, [](std::exception_ptr) {}));
    EXPECT_FALSE(f.queue.isParked());
}

// The wait runs out only for the imports whose write was not adopted in time: one committed
// again before is not failed.
TEST(WorkspaceOvertakenImportTest, OnlyAnImportNotAdoptedInTimeFails) {
    OvertakenQueueFixture f;
    f.park("adopted", 4);
    f.park("later", 9);
    f.queue.resume(4);
    ASSERT_TRUE(testing::waitUntil([&] { return !f.queue.isParked(); }));
    EXPECT_EQ(f.events, (std::vector<std::string>{"adopted retried", "later failed"}));
}

// One that waits for a later revision holds back those behind it whose revision the workspace
// holds; when its own wait runs out it fails, and they are committed again then, not failed too.
TEST(WorkspaceOvertakenImportTest, AnImportThatTimesOutReleasesTheOnesItHeldBack) {
    OvertakenQueueFixture f;
    f.park("front", 9);
    f.park("behind", 4);
    f.queue.resume(4);
    EXPECT_TRUE(f.events.empty());
    ASSERT_TRUE(testing::waitUntil([&] { return !f.queue.isParked(); }));
    EXPECT_EQ(f.events, (std::vector<std::string>{"front failed", "behind retried"}));
}

// A retry that ends the others (an undo it leads to) and makes a new one wait, during the resume:
// one taken out with it but not retried yet is failed too, not committed after the drop; each is
// told once, and the new one waits.
TEST(WorkspaceOvertakenImportTest, ARetryThatDropsOrParksDuringTheResumeKeepsEveryOneToldOnce) {
    OvertakenQueueFixture f;
    ASSERT_TRUE(f.queue.park(
        WorkspaceEditorTask::make(), overtakenAt(4),
        [&] {
            f.events.push_back("first retried");
            f.queue.drop(std::make_exception_ptr(support::OperationCancelled()));
            f.park("new", 8);
        },
        [&](std::exception_ptr) { f.events.push_back("first failed"); }));
    f.park("second", 4);
    f.park("third", 6);
    f.queue.resume(4);
    EXPECT_EQ(f.events,
              (std::vector<std::string>{"first retried", "second failed", "third failed"}));
    EXPECT_EQ(f.queue.parkedCount(), 1u);
    f.queue.resume(8);
    EXPECT_EQ(f.events.back(), "new retried");
}

// The queue destroyed with imports waiting: their timers do nothing once it is gone.
TEST(WorkspaceOvertakenImportTest, TimersOfAQueueDestroyedDoNothing) {
    ensureWorkspaceTestApplication();
    std::vector<std::string> events;
    QObject context;
    {
        WorkspaceOvertakenImport queue{context};
        ASSERT_TRUE(queue.park(
            WorkspaceEditorTask::make(), overtakenAt(4), [] {},
            [&](std::exception_ptr) { events.push_back("failed"); }));
    }
    // A queue that lives beside it, parked later, times out after the destroyed one's timer.
    WorkspaceOvertakenImport later{context};
    ASSERT_TRUE(later.park(
        WorkspaceEditorTask::make(), overtakenAt(4), [] {},
        [&](std::exception_ptr) { events.push_back("later failed"); }));
    ASSERT_TRUE(testing::waitUntil([&] { return !later.isParked(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"later failed"}));
}

// One whose retry meets a newer write and waits again keeps the deadline of its first wait: after
// a whole wait (one parked with it ran out) it fails at once when it waits again, before one that
// began to wait just ahead of it.
TEST(WorkspaceOvertakenImportTest, AnImportWaitingAgainKeepsItsFirstDeadline) {
    OvertakenQueueFixture f;
    const std::uint64_t order = f.queue.nextOrder();
    const auto waitAgain = [&](std::int64_t revision) {
        return f.queue.park(
            WorkspaceEditorTask::make(), overtakenAt(revision),
            [&] { f.events.push_back("again retried"); },
            [&](std::exception_ptr) { f.events.push_back("again failed"); }, order);
    };
    ASSERT_TRUE(waitAgain(4));
    f.park("beside", 9);
    f.queue.resume(4);
    ASSERT_TRUE(testing::waitUntil([&] { return !f.queue.isParked(); }));
    f.park("fresh", 12);
    // The retry comes back overtaken by a newer write once its first wait is over.
    ASSERT_TRUE(waitAgain(12));
    ASSERT_TRUE(testing::waitUntil([&] { return !f.queue.isParked(); }));
    EXPECT_EQ(f.events, (std::vector<std::string>{"again retried", "beside failed", "again failed",
                                                  "fresh failed"}));
}

}  // namespace
}  // namespace mirel::workspace
