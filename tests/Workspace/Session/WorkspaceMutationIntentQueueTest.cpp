#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Workspace/Session/WorkspaceTestApplication.h"

namespace mirel::workspace {
namespace {

using scene::ProjectOperationFailure;

std::string failureCode(const std::exception_ptr& failure) {
    if (!failure)
        return "none";
    try {
        std::rethrow_exception(failure);
    } catch (const ProjectOperationFailure& projectFailure) {
        return std::string(scene::toString(projectFailure.code));
    } catch (const std::exception& other) {
        return other.what();
    }
}

class WorkspaceMutationIntentQueueTest : public ::testing::Test {
protected:
    void SetUp() override { ensureWorkspaceTestApplication(); }

    WorkspaceMutationIntentQueue queue;
    std::vector<std::string> order;

    void acquire(const std::string& name) {
        queue.acquireTurn([this, name](std::exception_ptr failure) {
            order.push_back(name + ":" + failureCode(failure));
        });
    }
};

TEST_F(WorkspaceMutationIntentQueueTest, IdleQueueGrantsAtOnceAndWaitersRunInArrivalOrder) {
    acquire("A");
    EXPECT_EQ(order, std::vector<std::string>{"A:none"});
    acquire("B");
    acquire("C");
    EXPECT_EQ(order.size(), 1u);

    queue.releaseTurn();  // A hands over to B, which runs later on the event loop
    acquire("D");         // arrives before B resumes: queues behind C
    EXPECT_EQ(order.size(), 1u);
    pumpEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"A:none", "B:none"}));
    queue.releaseTurn();
    pumpEvents();
    queue.releaseTurn();
    pumpEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"A:none", "B:none", "C:none", "D:none"}));
    queue.releaseTurn();
    EXPECT_FALSE(queue.isPerforming());
}

TEST_F(WorkspaceMutationIntentQueueTest, SealedIdleQueueDrainsAtOnceAndRefusesLaterCallers) {
    bool drained = false;
    queue.beginClosingAndDrain([&] { drained = true; });
    EXPECT_TRUE(drained);
    acquire("late");
    EXPECT_EQ(order, std::vector<std::string>{"late:cancelled"});
}

TEST_F(WorkspaceMutationIntentQueueTest, SealingLetsWaitingCallersFinishBeforeTheDrainEnds) {
    acquire("A");
    acquire("B");
    std::vector<std::string> drains;
    queue.beginClosingAndDrain([&] { drains.push_back("first"); });
    queue.beginClosingAndDrain([&] { drains.push_back("second"); });
    acquire("afterSeal");  // refused at once although B still waits
    EXPECT_EQ(order, (std::vector<std::string>{"A:none", "afterSeal:cancelled"}));

    queue.releaseTurn();
    pumpEvents();
    EXPECT_EQ(order.back(), "B:none");
    EXPECT_TRUE(drains.empty());
    queue.releaseTurn();
    pumpEvents();
    EXPECT_EQ(drains, (std::vector<std::string>{"first", "second"}));
}

TEST_F(WorkspaceMutationIntentQueueTest, PerformInTurnReportsBodyFailuresAndAlwaysReleases) {
    struct Case {
        const char* name;
        std::function<std::exception_ptr()> bodyFailure;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"success", [] { return std::exception_ptr(); }, "none"},
        {"own failure", [] { return std::make_exception_ptr(std::runtime_error("disk on fire")); },
         "disk on fire"},
        {"bare cancellation", [] { return std::make_exception_ptr(support::OperationCancelled()); },
         "cancelled"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::string reported;
        queue.performInTurn(
            {},
            [&](WorkspaceMutationIntentQueue::Finish finish) {
                EXPECT_TRUE(queue.isPerforming());
                finish(testCase.bodyFailure());
                finish(nullptr);  // a second report is ignored and releases nothing more
            },
            [&](std::exception_ptr failure) { reported = failureCode(failure); });
        EXPECT_EQ(reported, testCase.expected);
        EXPECT_FALSE(queue.isPerforming());
    }
}

TEST_F(WorkspaceMutationIntentQueueTest, ThrowingBodyIsReportedAndReleases) {
    std::string reported;
    queue.performInTurn(
        {}, [](WorkspaceMutationIntentQueue::Finish) { throw std::runtime_error("thrown"); },
        [&](std::exception_ptr failure) { reported = failureCode(failure); });
    EXPECT_EQ(reported, "thrown");
    EXPECT_FALSE(queue.isPerforming());
}

TEST_F(WorkspaceMutationIntentQueueTest, CallerCancelledWhileWaitingPassesTheTurnOn) {
    acquire("A");
    std::stop_source stop;
    std::string cancelledOutcome;
    bool bodyRan = false;
    queue.performInTurn(
        stop.get_token(), [&](WorkspaceMutationIntentQueue::Finish) { bodyRan = true; },
        [&](std::exception_ptr failure) { cancelledOutcome = failureCode(failure); });
    acquire("C");
    stop.request_stop();
    queue.releaseTurn();
    pumpEvents();
    EXPECT_FALSE(bodyRan);
    EXPECT_EQ(cancelledOutcome, "cancelled");
    EXPECT_EQ(order.back(), "C:none");
    queue.releaseTurn();
    EXPECT_FALSE(queue.isPerforming());
}

TEST_F(WorkspaceMutationIntentQueueTest, AHolderGoneWhileItWaitedGivesItsTurnBack) {
    acquire("A");
    auto editor = std::make_shared<bool>(true);
    bool editorCalled = false;
    queue.acquireTurn(std::weak_ptr<const void>(editor),
                      [&](std::exception_ptr) { editorCalled = true; });
    acquire("C");
    editor.reset();  // the editor closes while it waits

    queue.releaseTurn();
    pumpEvents();
    pumpEvents();
    EXPECT_FALSE(editorCalled);
    EXPECT_EQ(order, (std::vector<std::string>{"A:none", "C:none"}));

    // A holder that still exists is called as usual.
    queue.releaseTurn();
    auto alive = std::make_shared<bool>(true);
    queue.acquireTurn(std::weak_ptr<const void>(alive),
                      [&](std::exception_ptr failure) { editorCalled = !failure; });
    EXPECT_TRUE(editorCalled);
    EXPECT_TRUE(queue.isPerforming());
    queue.releaseTurn();
    EXPECT_FALSE(queue.isPerforming());
}

}  // namespace
}  // namespace mirel::workspace
