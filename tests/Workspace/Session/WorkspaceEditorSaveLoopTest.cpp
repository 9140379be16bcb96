#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Session/WorkspaceEditorSaveLoop.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Workspace/Session/WorkspaceTestApplication.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

// A section of two numbers; an edit of `a` is made on the section {0, 0} unless told.
struct Pair {
    int a = 0;
    int b = 0;
    bool operator==(const Pair&) const = default;
    scene::JSONValue toJSON() const {
        return scene::JSONValue(scene::JSONObject{{"a", a}, {"b", b}});
    }
    static Pair fromJSON(const scene::JSONValue& value) {
        Pair pair;
        if (const scene::JSONObject* object = value.object()) {
            pair.a = static_cast<int>(object->find("a")->doubleValue().value_or(0));
            pair.b = static_cast<int>(object->find("b")->doubleValue().value_or(0));
        }
        return pair;
    }
};
using Edit = WorkspaceSectionEdit<Pair>;
using Loop = WorkspaceEditorSaveLoop<Edit, int>;

Edit editOfA(int a, Pair base = {}) {
    Pair edited = base;
    edited.a = a;
    return {base, edited};
}

std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts)
        joined += (joined.empty() ? "" : ",") + part;
    return joined;
}

std::string failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const scene::ProjectOperationFailure& projectFailure) {
        return std::string(scene::toString(projectFailure.code));
    } catch (const std::exception& other) {
        return other.what();
    }
}

// A loop that saves the number `a` of a section: the work returns ten times what it writes,
// throws for a negative one and is cancelled for 0. `project` is the section another writer left
// (reading it throws while `unreadable`). `events` records what the editor hears and whether the
// turn was held then.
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
            .current =
                [this] {
                    if (unreadable)
                        throw std::runtime_error("malformed record");
                    return std::optional(project);
                },
            .makeWork =
                [this](const Edit& landed, const std::optional<Pair>&, std::stop_token) {
                    const Pair written = landed.edited;
                    events.push_back("save " + std::to_string(written.a) +
                                     (written.b ? " b " + std::to_string(written.b) : "") +
                                     " turn " + turn());
                    return Loop::Saving::Commit(
                        [this](const Edit& commitLanded, const std::optional<Pair>&) {
                            const Pair saved = commitLanded.edited;
                            if (saved.a < 0)
                                throw std::runtime_error("disk full");
                            if (saved.a == 0)
                                throw support::OperationCancelled();
                            project = saved;
                            return saved.a * 10;
                        });
                },
            .sectionOf = {},
            .succeeded =
                [this](const Edit& edit, int stored, const std::vector<std::string>& conflicts) {
                    events.push_back(
                        "saved " + std::to_string(edit.edited.a) + "=" + std::to_string(stored) +
                        (conflicts.empty() ? "" : " kept " + join(conflicts)) + " turn " + turn());
                },
            .failed =
                [this](const Edit& edit, std::exception_ptr failure) {
                    events.push_back("failed " + std::to_string(edit.edited.a) + " " +
                                     failureText(failure) + " turn " + turn());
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
    // Written by the worker while the main thread waits for the save's outcome.
    Pair project;
    bool unreadable = false;
    support::BackgroundWorkGroup work;
};

TEST_F(WorkspaceEditorSaveLoopTest, SavesOneEditAtATimeInTheTurnAndMergesReplacements) {
    auto loop = makeLoop();
    loop->enqueue(editOfA(1), false);
    loop->enqueue(editOfA(2, {1, 0}), true);  // takes the place of 1, made on top of it
    loop->enqueue(editOfA(3, {2, 0}), false);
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
        loop->enqueue(editOfA(edit), false);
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
    loop->enqueue(editOfA(1), false);
    loop->enqueue(editOfA(2), false);
    loop->startIfNeeded();
    pumpEvents();  // now waiting for the turn
    // A reload: the queue is dropped and the loop cancelled; the user edits again at once.
    loop->clearWaiting();
    loop->cancel();
    loop->enqueue(editOfA(5), false);
    heldTurn.release();

    ASSERT_TRUE(testing::waitUntil([&] {
        return !events.empty() && events.back() == "end" && !loop->isRunning() &&
               !loop->hasWaiting();
    }));
    EXPECT_EQ(events,
              (std::vector<std::string>{"run", "failed 1 cancelled turn free", "end", "run",
                                        "save 5 turn held", "saved 5=50 turn free", "end"}));
}

// Each edit lands on the section as it is in its turn: the other writer's field stands beside
// the person's, a field both changed keeps the project's value and is reported, and an unreadable
// section takes the edit as it is.
TEST_F(WorkspaceEditorSaveLoopTest, EachEditLandsOnTheSectionAsItIsInItsTurn) {
    auto loop = makeLoop();
    project = {0, 7};  // the other writer changed b
    loop->enqueue(editOfA(1), false);
    loop->startIfNeeded();
    waitForIdle(*loop);
    EXPECT_EQ(project, (Pair{1, 7}));

    project = {5, 7};  // the other writer changed a as well
    loop->enqueue(editOfA(2, {1, 7}), false);
    loop->startIfNeeded();
    waitForIdle(*loop);
    EXPECT_EQ(project, (Pair{5, 7}));

    unreadable = true;
    loop->enqueue(editOfA(3, {9, 9}), false);
    loop->startIfNeeded();
    waitForIdle(*loop);
    EXPECT_EQ(project, (Pair{3, 9}));
    EXPECT_EQ(events, (std::vector<std::string>{
                          "run", "save 1 b 7 turn held", "saved 1=10 turn free", "end", "run",
                          "save 5 b 7 turn held", "saved 2=50 kept a turn free", "end", "run",
                          "save 3 b 9 turn held", "saved 3=30 turn free", "end"}));
}

TEST_F(WorkspaceEditorSaveLoopTest, AnEditorGoneWhileWaitingForTheTurnDoesNotKeepIt) {
    WorkspaceMutationTurn heldTurn;
    queue.acquireTurn(
        [&](WorkspaceMutationTurn turn, std::exception_ptr) { heldTurn = std::move(turn); });
    auto loop = makeLoop();
    loop->enqueue(editOfA(1), false);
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
