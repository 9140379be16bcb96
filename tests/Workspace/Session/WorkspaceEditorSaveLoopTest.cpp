#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Session/WorkspaceEditorSaveLoop.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Workspace/Session/WorkspaceTestApplication.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using Loop = WorkspaceEditorSaveLoop<int, int>;

std::string failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const scene::ProjectOperationFailure& projectFailure) {
        return std::string(scene::toString(projectFailure.code));
    } catch (const std::exception& other) {
        return other.what();
    }
}

// A loop that saves ints: the work returns ten times the edit, throws for a negative one and is
// cancelled for 0. `events` records what the editor hears and whether the turn was held then.
class WorkspaceEditorSaveLoopTest : public ::testing::Test {
protected:
    void SetUp() override { ensureWorkspaceTestApplication(); }

    std::string turn() const { return queue.isPerforming() ? "held" : "free"; }

    std::unique_ptr<Loop> makeLoop() {
        Loop::Callbacks callbacks{.taskChanged = {},
                                  .willRun = [this] { events.push_back("run"); },
                                  .willEnd = [this] { events.push_back("end"); },
                                  .resume = {}};
        Loop::Saving saving{
            .makeWork =
                [this](const int& edit, std::stop_token) {
                    events.push_back("save " + std::to_string(edit) + " turn " + turn());
                    return std::function<int()>([edit] {
                        if (edit < 0)
                            throw std::runtime_error("disk full");
                        if (edit == 0)
                            throw support::OperationCancelled();
                        return edit * 10;
                    });
                },
            .succeeded =
                [this](const int& edit, int stored) {
                    events.push_back("saved " + std::to_string(edit) + "=" +
                                     std::to_string(stored) + " turn " + turn());
                },
            .failed =
                [this](const int& edit, std::exception_ptr failure) {
                    events.push_back("failed " + std::to_string(edit) + " " + failureText(failure) +
                                     " turn " + turn());
                },
            .queueChanged = {}};
        return std::make_unique<Loop>(context, queue, work, std::move(callbacks),
                                      std::move(saving));
    }

    void waitForIdle(Loop& loop) {
        bool idle = false;
        loop.whenIdle([&] { idle = true; });
        ASSERT_TRUE(testing::waitUntil([&] { return idle; }));
    }

    QObject context;
    WorkspaceMutationIntentQueue queue;
    std::vector<std::string> events;
    support::BackgroundWorkGroup work;
};

TEST_F(WorkspaceEditorSaveLoopTest, SavesOneEditAtATimeInTheTurnAndMergesReplacements) {
    auto loop = makeLoop();
    loop->enqueue(1, false);
    loop->enqueue(2, true);  // takes the place of 1
    loop->enqueue(3, false);
    loop->startIfNeeded();
    EXPECT_TRUE(loop->isRunning());
    EXPECT_TRUE(events.empty());  // the loop waits for the main thread to be free

    waitForIdle(*loop);
    EXPECT_EQ(events,
              (std::vector<std::string>{"run", "save 2 turn held", "saved 2=20 turn free",
                                        "save 3 turn held", "saved 3=30 turn free", "end"}));
    EXPECT_FALSE(loop->isRunning());
    EXPECT_FALSE(loop->hasWaiting());
}

TEST_F(WorkspaceEditorSaveLoopTest, FailuresReachTheEditorAndTheLoopGoesOn) {
    auto loop = makeLoop();
    for (int edit : {-1, 0, 4})
        loop->enqueue(edit, false);
    loop->startIfNeeded();
    waitForIdle(*loop);
    EXPECT_EQ(events,
              (std::vector<std::string>{"run", "save -1 turn held", "failed -1 disk full turn free",
                                        "save 0 turn held", "failed 0 cancelled turn free",
                                        "save 4 turn held", "saved 4=40 turn free", "end"}));
}

TEST_F(WorkspaceEditorSaveLoopTest, ACancelledLoopSavesNothingMoreAndEditsQueuedSinceStartAnother) {
    WorkspaceMutationTurn heldTurn;
    queue.acquireTurn([&](WorkspaceMutationTurn turn, std::exception_ptr) {
        heldTurn = std::move(turn);
    });  // another editor commits
    auto loop = makeLoop();
    loop->enqueue(1, false);
    loop->enqueue(2, false);
    loop->startIfNeeded();
    pumpEvents();  // now waiting for the turn
    // A reload: the queue is dropped and the loop cancelled; the user edits again at once.
    loop->clearWaiting();
    loop->cancel();
    loop->enqueue(5, false);
    heldTurn.release();

    ASSERT_TRUE(testing::waitUntil([&] {
        return !events.empty() && events.back() == "end" && !loop->isRunning() &&
               !loop->hasWaiting();
    }));
    EXPECT_EQ(events,
              (std::vector<std::string>{"run", "failed 1 cancelled turn free", "end", "run",
                                        "save 5 turn held", "saved 5=50 turn free", "end"}));
}

TEST_F(WorkspaceEditorSaveLoopTest, AnEditorGoneWhileWaitingForTheTurnDoesNotKeepIt) {
    WorkspaceMutationTurn heldTurn;
    queue.acquireTurn(
        [&](WorkspaceMutationTurn turn, std::exception_ptr) { heldTurn = std::move(turn); });
    auto loop = makeLoop();
    loop->enqueue(1, false);
    loop->startIfNeeded();
    pumpEvents();
    loop.reset();
    heldTurn.release();  // hands the turn to the gone editor's save
    pumpEvents();
    EXPECT_FALSE(queue.isPerforming());
    EXPECT_EQ(events, std::vector<std::string>{"run"});
}

}  // namespace
}  // namespace mirel::workspace
