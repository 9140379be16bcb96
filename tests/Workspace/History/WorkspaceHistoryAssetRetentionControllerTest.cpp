/*
 * Tests how the retention controller takes, shares, updates and gives back one history lease while
 * its calls overlap. A fake retainer logs what reaches it and stops at gates, so a test can hold
 * an acquisition or a release half way, start another call on a worker thread and then let the
 * first one go on. The journal supplies the documents for an acquisition, the log shows what the
 * controller asked for and in which order, and the close callbacks are awaited by running the
 * event loop on the test thread.
 */
#include "Mirel/Workspace/History/WorkspaceHistoryAssetRetentionController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Repository/History/SceneHistoryAssetRetaining.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Workspace/History/SceneHistoryJournal.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Workspace/Session/WorkspaceTestApplication.h"

namespace mirel::workspace {
namespace {

using repository::SceneHistoryAssetRetentionLease;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using Code = ProjectOperationFailure::Code;
using namespace std::chrono_literals;

const std::string kRetentionProject = "project_retention";

// A gate a fake call waits at until the test opens it.
class Gate {
public:
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        // One condition variable serves both directions: this wakes a test in awaitWaiter, while
        // open wakes the calls held here. Each side therefore notifies all and checks its own
        // predicate again.
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        --waiting_;
    }
    // Waits until a call stands at the gate.
    bool awaitWaiter() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return waiting_ > 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Open at first, so a test that never closes a gate runs straight through it.
    bool open_ = true;
    int waiting_ = 0;
};

class FakeRetainer : public repository::SceneHistoryAssetRetaining {
public:
    SceneHistoryAssetRetentionLease retainSceneHistoryAssets(
        const std::string& projectID, const std::vector<SceneDocument>& documents,
        std::stop_token) override {
        int number = 0;
        {
            // The lock ends before the gate. If it were held there, log() would block for as long
            // as a test keeps the acquisition waiting.
            std::lock_guard lock(mutex_);
            number = ++acquisitions_;
            log_.push_back("retain:" + projectID + ":" + std::to_string(documents.size()));
        }
        acquireGate.pass();
        // The exchange clears the flag as it reads it, so one call fails and the next succeeds.
        // The failed call has already taken its number and its log entry, so the retry returns
        // lease-2.
        if (failNextAcquisition.exchange(false)) {
            throw ProjectOperationFailure(Code::projectUnreadable, "The project is unreadable.",
                                          true, true);
        }
        return {projectID, "lease-" + std::to_string(number)};
    }
    void updateSceneHistoryAssetRetention(const SceneHistoryAssetRetentionLease& lease,
                                          const std::vector<SceneDocument>& documents,
                                          std::stop_token) override {
        std::lock_guard lock(mutex_);
        log_.push_back("update:" + lease.leaseID + ":" + std::to_string(documents.size()));
    }
    void releaseSceneHistoryAssetRetention(
        const SceneHistoryAssetRetentionLease& lease) noexcept override {
        // The entry is written after the gate, unlike in retainSceneHistoryAssets: a release in
        // the log has finished, while a retain has merely begun.
        releaseGate.pass();
        std::lock_guard lock(mutex_);
        log_.push_back("release:" + lease.leaseID);
    }

    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }

    Gate acquireGate;
    Gate releaseGate;
    std::atomic<bool> failNextAcquisition = false;

private:
    mutable std::mutex mutex_;
    int acquisitions_ = 0;
    std::vector<std::string> log_;
};

std::string outcomeOf(std::future<void>& future) {
    try {
        // get rethrows what the worker threw. Another exception type is not turned into text and
        // fails the test.
        future.get();
        return "ok";
    } catch (const ProjectOperationFailure& failure) {
        return failure.message;
    }
}

class WorkspaceHistoryAssetRetentionControllerTest : public ::testing::Test {
protected:
    void SetUp() override { ensureWorkspaceTestApplication(); }

    // Runs the event loop until `condition` holds (or a few seconds pass).
    template <typename Condition>
    bool pumpUntil(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            pumpEvents();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    std::future<void> ensureOnWorker() {
        // ensure blocks while the gate is closed, so it needs its own thread. A future from
        // std::async also waits in its destructor, so the gate has to be opened before the future
        // goes out of scope.
        return std::async(std::launch::async, [this] { controller.ensure(); });
    }

    FakeRetainer retainer;
    SceneHistoryJournal journal{
        repository::testing::RepositoryTestLibrary::document(kRetentionProject, 1), 100, 33554432};
    // Declared last because it is built from the retainer and the journal; members are destroyed
    // in reverse order, so both outlive it.
    WorkspaceHistoryAssetRetentionController controller{retainer, journal, kRetentionProject};
};

TEST_F(WorkspaceHistoryAssetRetentionControllerTest, SimultaneousEnsuresShareOneAcquisition) {
    retainer.acquireGate.close();
    std::future<void> first = ensureOnWorker();
    ASSERT_TRUE(retainer.acquireGate.awaitWaiter());
    std::future<void> second = ensureOnWorker();
    EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);  // waits for the same lease
    retainer.acquireGate.open();
    EXPECT_EQ(outcomeOf(first), "ok");
    EXPECT_EQ(outcomeOf(second), "ok");

    controller.ensure();  // held: returns at once
    // The journal holds one document. Passing it twice makes the update log a 2, which tells the
    // caller's list apart from the 1 that the acquisition took from the journal.
    controller.update({journal.retainedDocuments().front(), journal.retainedDocuments().front()});
    EXPECT_EQ(retainer.log(),
              (std::vector<std::string>{"retain:project_retention:1", "update:lease-1:2"}));
}

TEST_F(WorkspaceHistoryAssetRetentionControllerTest, FailedAcquisitionIsTriedAgainByTheNextCall) {
    retainer.failNextAcquisition = true;
    try {
        controller.ensure();
        ADD_FAILURE() << "expected the acquisition's failure";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::projectUnreadable);
    }
    // With no lease held, update first acquires one. The retain entry counts the journal's one
    // document, and the empty list given here shows up as the 0 after lease-2.
    controller.update({});
    EXPECT_EQ(retainer.log(),
              (std::vector<std::string>{"retain:project_retention:1", "retain:project_retention:1",
                                        "update:lease-2:0"}));
}

TEST_F(WorkspaceHistoryAssetRetentionControllerTest,
       CloseDuringAcquisitionReleasesTheAcquiredLease) {
    retainer.acquireGate.close();
    std::future<void> acquiring = ensureOnWorker();
    ASSERT_TRUE(retainer.acquireGate.awaitWaiter());

    bool closed = false;
    // close returns although the acquisition is still held at the gate; the callback has to wait
    // until that lease has arrived and been released.
    controller.close([&] { closed = true; });
    std::future<void> late = ensureOnWorker();
    EXPECT_EQ(late.wait_for(50ms), std::future_status::timeout);  // waits for the release
    EXPECT_FALSE(closed);

    retainer.acquireGate.open();
    EXPECT_EQ(outcomeOf(acquiring), "The workspace is closing.");
    EXPECT_EQ(outcomeOf(late), "The workspace is closing.");
    ASSERT_TRUE(pumpUntil([&] { return closed; }));
    EXPECT_EQ(retainer.log(),
              (std::vector<std::string>{"retain:project_retention:1", "release:lease-1"}));

    // Closed for good: nothing is acquired or declared again.
    EXPECT_THROW(controller.ensure(), ProjectOperationFailure);
    try {
        controller.update({});
        ADD_FAILURE() << "expected the closed failure";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure, WorkspaceHistoryAssetRetentionController::closedFailure());
        EXPECT_EQ(failure.code, Code::cancelled);
        EXPECT_EQ(failure.suggestedAction, "Reopen the project to continue editing.");
    }
    // Still the two entries from before: the refused ensure and update never reached the retainer.
    EXPECT_EQ(retainer.log().size(), 2u);
}

TEST_F(WorkspaceHistoryAssetRetentionControllerTest, CloseBeforeAnyLeaseReleasesNothing) {
    bool closed = false;
    controller.close([&] { closed = true; });
    // No events are pumped before this check, so with nothing to release the callback has to run
    // inside close itself. The same holds for the repeated close below.
    EXPECT_TRUE(closed);
    EXPECT_THROW(controller.ensure(), ProjectOperationFailure);
    bool closedAgain = false;
    controller.close([&] { closedAgain = true; });
    EXPECT_TRUE(closedAgain);
    EXPECT_TRUE(retainer.log().empty());
}

TEST_F(WorkspaceHistoryAssetRetentionControllerTest, SecondCloseWaitsForTheFirstRelease) {
    controller.ensure();
    retainer.releaseGate.close();
    std::vector<std::string> order;
    controller.close([&] { order.push_back("first"); });
    // The waiter is seen here after close has returned, so the release runs on another thread and
    // does not block the caller.
    ASSERT_TRUE(retainer.releaseGate.awaitWaiter());
    controller.close([&] { order.push_back("second"); });
    // Gives a callback that was queued too early the chance to run, so that the empty order means
    // something.
    pumpEvents();
    EXPECT_TRUE(order.empty());

    retainer.releaseGate.open();
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    // Two closes, one release: the second close joins the first instead of giving the lease back
    // again.
    EXPECT_EQ(retainer.log(),
              (std::vector<std::string>{"retain:project_retention:1", "release:lease-1"}));
}

}  // namespace
}  // namespace mirel::workspace
