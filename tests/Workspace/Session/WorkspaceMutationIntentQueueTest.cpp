/*
 * Checks the queue that lets one holder at a time commit, the turn value that stands for that
 * right, and prepareInTurn, which runs a whole commit on top of both. A caller of acquireTurn gets
 * either a held turn or a failure. Giving the turn back passes it to the next waiter in arrival
 * order, on the event loop and not inside the release, so the tests pump events before they look
 * at the next holder. Sealing the queue refuses new callers while those already waiting still get
 * their turn.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceMutationTurn.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
#include "Workspace/Session/WorkspaceTestApplication.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::ProjectOperationFailure;

std::string failureCode(const std::exception_ptr& failure) {
    // A null pointer stands for no failure and has to be handled first, since rethrow_exception
    // must not be given one.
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
    // The turn last granted through acquire. Declared after the queue, so it is destroyed first.
    WorkspaceMutationTurn held;

    void acquire(const std::string& name) {
        queue.acquireTurn([this, name](WorkspaceMutationTurn turn, std::exception_ptr failure) {
            // Logs name and outcome, so B:none is a grant and late:cancelled a refusal. A refused
            // caller brings no held turn, and the check below keeps it from overwriting held,
            // which would end the turn of whoever still has it.
            order.push_back(name + ":" + failureCode(failure));
            if (turn)
                held = std::move(turn);
        });
    }
    void release() { held.release(); }
};

TEST_F(WorkspaceMutationIntentQueueTest, IdleQueueGrantsAtOnceAndWaitersRunInArrivalOrder) {
    acquire("A");
    EXPECT_EQ(order, std::vector<std::string>{"A:none"});
    acquire("B");
    acquire("C");
    EXPECT_EQ(order.size(), 1u);

    release();     // A hands over to B, which runs later on the event loop
    acquire("D");  // arrives before B resumes: queues behind C
    EXPECT_EQ(order.size(), 1u);
    pumpEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"A:none", "B:none"}));
    release();
    pumpEvents();
    release();
    pumpEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"A:none", "B:none", "C:none", "D:none"}));
    // Nobody waits behind D, so the queue is idle as soon as this returns and no events need to be
    // pumped.
    release();
    EXPECT_FALSE(queue.isPerforming());
}

TEST_F(WorkspaceMutationIntentQueueTest, SealedIdleQueueDrainsAtOnceAndRefusesLaterCallers) {
    bool drained = false;
    // With no holder and no waiter there is nothing to wait for, so the callback runs within the
    // call.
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

    release();
    pumpEvents();
    EXPECT_EQ(order.back(), "B:none");
    // B holds the turn now and nobody waits, but a drain also waits for the current holder.
    EXPECT_TRUE(drains.empty());
    release();
    pumpEvents();
    EXPECT_EQ(drains, (std::vector<std::string>{"first", "second"}));
}

TEST_F(WorkspaceMutationIntentQueueTest, CallerCancelledWhileWaitingPassesTheTurnOn) {
    acquire("A");
    std::stop_source stop;
    std::string cancelledOutcome;
    bool bodyRan = false;
    // Waits between A and C. Since A still holds the turn, neither the body nor a callback runs
    // during this call.
    prepareInTurn(
        queue, nullptr, stop.get_token(),
        [&](std::stop_token) {
            bodyRan = true;
            return [] {};
        },
        [] { ADD_FAILURE() << "applied"; },
        [&](std::exception_ptr failure) { cancelledOutcome = failureCode(failure); });
    acquire("C");
    // Requested while the caller still waits. When its turn comes it prepares nothing, presents
    // the cancellation and passes the turn on to C.
    stop.request_stop();
    release();
    pumpEvents();
    EXPECT_FALSE(bodyRan);
    EXPECT_EQ(cancelledOutcome, "cancelled");
    EXPECT_EQ(order.back(), "C:none");
    release();
    EXPECT_FALSE(queue.isPerforming());
}

TEST_F(WorkspaceMutationIntentQueueTest, AHolderGoneWhileItWaitedGivesItsTurnBack) {
    acquire("A");
    auto editor = std::make_shared<bool>(true);
    bool editorCalled = false;
    // The queue gets only a weak pointer, so waiting does not keep the editor alive. If the
    // pointer has expired when the turn arrives, the callback is skipped and the turn goes to the
    // next waiter.
    queue.acquireTurn(std::weak_ptr<const void>(editor),
                      [&](WorkspaceMutationTurn, std::exception_ptr) { editorCalled = true; });
    acquire("C");
    editor.reset();  // the editor closes while it waits

    release();
    // Pumped twice because the turn changes hands twice, from A to the editor that is gone and
    // from there to C.
    pumpEvents();
    pumpEvents();
    EXPECT_FALSE(editorCalled);
    EXPECT_EQ(order, (std::vector<std::string>{"A:none", "C:none"}));

    // A holder that still exists is called as usual.
    release();
    auto alive = std::make_shared<bool>(true);
    // The queue is idle again, so the grant comes within this call and can be checked straight
    // away.
    queue.acquireTurn(std::weak_ptr<const void>(alive),
                      [&](WorkspaceMutationTurn turn, std::exception_ptr failure) {
                          editorCalled = !failure;
                          held = std::move(turn);
                      });
    EXPECT_TRUE(editorCalled);
    EXPECT_TRUE(queue.isPerforming());
    release();
    EXPECT_FALSE(queue.isPerforming());
}

// For an idle queue only, which grants within the call. With a holder in place the callback would
// run after the return and write to a local variable that no longer exists.
WorkspaceMutationTurn take(WorkspaceMutationIntentQueue& queue) {
    WorkspaceMutationTurn taken;
    queue.acquireTurn(
        [&taken](WorkspaceMutationTurn turn, std::exception_ptr) { taken = std::move(turn); });
    return taken;
}

class WorkspaceMutationTurnTest : public ::testing::Test {
protected:
    void SetUp() override { ensureWorkspaceTestApplication(); }
};

TEST_F(WorkspaceMutationTurnTest, TheTurnGoesBackExactlyOnceWhateverEndsTheValue) {
    struct Case {
        const char* name;
        // Ends the holder's turn in some way; the queue's next waiter must then hold it.
        std::function<void(WorkspaceMutationTurn&)> end;
    };
    // Each entry ends the turn of the first holder in another way; the loop below then checks that
    // exactly one waiter moves up.
    const std::vector<Case> cases = {
        {"scope exit",
         [](WorkspaceMutationTurn& turn) { WorkspaceMutationTurn gone(std::move(turn)); }},
        {"explicit release twice",
         [](WorkspaceMutationTurn& turn) {
             // The second call finds nothing held and must not touch the turn that is on its way
             // to the next waiter.
             turn.release();
             turn.release();
         }},
        {"moved on, then released",
         [](WorkspaceMutationTurn& turn) {
             WorkspaceMutationTurn moved = std::move(turn);
             EXPECT_FALSE(turn.isHeld());
             turn.release();  // the moved-from value gives nothing back
             // The turn ends when moved leaves this scope, not at the release of the old value
             // above.
             EXPECT_TRUE(moved.isHeld());
         }},
        {"assigned over", [](WorkspaceMutationTurn& turn) { turn = WorkspaceMutationTurn(); }},
        {"dropped on a worker thread",
         [](WorkspaceMutationTurn& turn) {
             // The join blocks the main thread until the release returns, so the release must not
             // wait for the main thread. The hand-over arrives later, while waitUntil runs the
             // event loop.
             std::thread([gone = std::move(turn)]() mutable { gone.release(); }).join();
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        WorkspaceMutationIntentQueue queue;
        WorkspaceMutationTurn first = take(queue);
        ASSERT_TRUE(first.isHeld());
        WorkspaceMutationTurn second;
        queue.acquireTurn([&second](WorkspaceMutationTurn turn, std::exception_ptr) {
            second = std::move(turn);
        });
        WorkspaceMutationTurn third;
        queue.acquireTurn(
            [&third](WorkspaceMutationTurn turn, std::exception_ptr) { third = std::move(turn); });

        testCase.end(first);
        ASSERT_TRUE(testing::waitUntil([&] { return second.isHeld(); }));
        first.release();  // a stale value must not end the next holder's turn
        pumpEvents();
        // Had the turn gone back twice, third would hold one by now while second still has its
        // own.
        EXPECT_FALSE(third.isHeld());
        EXPECT_TRUE(queue.isPerforming());

        second.release();
        ASSERT_TRUE(testing::waitUntil([&] { return third.isHeld(); }));
        third.release();
        EXPECT_FALSE(queue.isPerforming());
    }
}

TEST_F(WorkspaceMutationTurnTest, ATurnOutlivingItsQueueDoesNothing) {
    auto queue = std::make_unique<WorkspaceMutationIntentQueue>();
    WorkspaceMutationTurn turn = take(*queue);
    EXPECT_TRUE(turn.isHeld());
    queue.reset();
    // The turn notices that its queue is gone, so the release below has nothing to give back and
    // must not reach for the destroyed queue.
    EXPECT_FALSE(turn.isHeld());
    turn.release();
}

// One commit through prepareInTurn, recording what it hears and whether the turn was held then.
struct Commit {
    // Kept by reference, so the queue has to outlive the commit. The callbacks in run capture
    // this, so the commit must also stay where it is until they are done.
    WorkspaceMutationIntentQueue& queue;
    std::vector<std::string> events;

    // Tells whether anybody holds the turn, not whether this commit does. In the cases below
    // nobody else holds or waits by the time an event is recorded, so held means the commit
    // itself.
    std::string turnState() const { return queue.isPerforming() ? "held" : "free"; }

    void run(const QObject* context, std::stop_token stop,
             std::function<int(std::stop_token)> work) {
        prepareInTurn(
            queue, context, std::move(stop),
            [this, work](std::stop_token stop) {
                events.push_back("prepare turn " + turnState());
                // Captures copies of the work and the token but not this, so the worker thread
                // touches nothing of the commit.
                return [work, stop] {
                    // Thrown instead of checked in place: the error travels to the failure
                    // callback and shows up as an unexpected event.
                    if (support::isMainThread())
                        throw std::logic_error("work ran on the main thread");
                    return work(stop);
                };
            },
            [this](int result) {
                // The expected lists say free here and in the failure callback: the turn is back
                // before the editor hears the outcome, so another commit can already start from
                // there.
                events.push_back("apply " + std::to_string(result) + " turn " + turnState());
            },
            [this](std::exception_ptr failure) {
                events.push_back("present " + failureCode(failure) + " turn " + turnState());
            });
    }
};

TEST_F(WorkspaceMutationTurnTest, PrepareInTurnAppliesOrPresentsAndAlwaysGivesTheTurnBack) {
    enum class Setup {
        none,
        stopBeforeTurn,
        sealed,
        contextGoneWhileWaiting,
        contextGoneWhileWorking
    };
    struct Case {
        const char* name;
        Setup setup;
        std::function<int(std::stop_token)> work;
        std::vector<std::string> expected;
    };
    const auto returnsSeven = [](std::stop_token) { return 7; };
    // No prepare event means that the commit never got the turn, as after a stop or on a sealed
    // queue. Once the context object is gone, neither apply nor present is called, so the list
    // ends early or stays empty.
    const std::vector<Case> cases = {
        {"success", Setup::none, returnsSeven, {"prepare turn held", "apply 7 turn free"}},
        {"own failure",
         Setup::none,
         [](std::stop_token) -> int { throw std::runtime_error("disk full"); },
         {"prepare turn held", "present disk full turn free"}},
        {"bare cancellation",
         Setup::none,
         [](std::stop_token) -> int { throw support::OperationCancelled(); },
         {"prepare turn held", "present cancelled turn free"}},
        {"stop token reaches the work",
         Setup::none,
         [](std::stop_token stop) { return stop.stop_possible() ? 1 : 0; },
         {"prepare turn held", "apply 1 turn free"}},
        {"stop before the turn",
         Setup::stopBeforeTurn,
         returnsSeven,
         {"present cancelled turn free"}},
        {"sealed queue", Setup::sealed, returnsSeven, {"present cancelled turn free"}},
        {"object gone while waiting", Setup::contextGoneWhileWaiting, returnsSeven, {}},
        {"object gone while working",
         Setup::contextGoneWhileWorking,
         returnsSeven,
         {"prepare turn held"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        WorkspaceMutationIntentQueue queue;
        Commit commit{queue, {}};
        auto context = std::make_unique<QObject>();
        std::stop_source stop;
        // Makes the commit wait, so that a stop or the loss of its context can be arranged before
        // its turn comes.
        WorkspaceMutationTurn other = take(queue);  // another editor commits first
        if (testCase.setup == Setup::sealed) {
            // Given back before sealing, so the queue is idle and the commit meets a refusal
            // instead of a wait.
            other.release();
            queue.beginClosingAndDrain([] {});
        }

        // The work of the "gone while working" case waits until its object is gone.
        std::shared_ptr<std::atomic<bool>> mayFinish =
            std::make_shared<std::atomic<bool>>(testCase.setup != Setup::contextGoneWhileWorking);
        // The flag is shared by pointer because the worker reads it while this thread sets it. It
        // starts out true in the other cases, so their work does not wait.
        auto work = [mayFinish, inner = testCase.work](std::stop_token token) {
            while (!*mayFinish)
                std::this_thread::yield();
            return inner(token);
        };
        commit.run(context.get(), stop.get_token(), work);

        if (testCase.setup == Setup::stopBeforeTurn)
            stop.request_stop();
        if (testCase.setup == Setup::contextGoneWhileWaiting)
            context.reset();
        other.release();
        if (testCase.setup == Setup::contextGoneWhileWorking) {
            // The prepare event shows that the commit has its turn. Only then may the context go,
            // and only after that may the work end; in another order the result could be applied
            // first, or the case would turn into the one of an object gone while waiting.
            ASSERT_TRUE(testing::waitUntil([&] { return !commit.events.empty(); }));
            context.reset();
            *mayFinish = true;
        }
        ASSERT_TRUE(testing::waitUntil([&] { return !queue.isPerforming(); }));
        // Gives a callback that should not come the chance to arrive before the events are
        // compared.
        pumpEvents();
        EXPECT_EQ(commit.events, testCase.expected);
        // The queue is free for the next commit.
        EXPECT_TRUE(take(queue).isHeld() || testCase.setup == Setup::sealed);
    }
}

TEST_F(WorkspaceMutationTurnTest, AThrowingPrepareIsPresentedAndGivesTheTurnBack) {
    WorkspaceMutationIntentQueue queue;
    std::string presented;
    // The queue is idle and the throw comes before there is any work for another thread, so the
    // failure is presented within this call and no events are pumped. The turn is already back by
    // then, hence free in the expected text.
    prepareInTurn(
        queue, nullptr, {},
        [](std::stop_token) -> std::function<void()> { throw std::runtime_error("bad request"); },
        [] { ADD_FAILURE() << "applied"; },
        [&](std::exception_ptr failure) {
            presented = failureCode(failure) + (queue.isPerforming() ? " held" : " free");
        });
    EXPECT_EQ(presented, "bad request free");
}

}  // namespace
}  // namespace mirel::workspace
