/*
 * Checks the conversation service from the outside, with real file stores in a temporary folder
 * and a fake runtime whose events, refusals and shutdowns each test scripts. A test sends a
 * command, emits runtime events on the fake connector, then compares three views: the snapshot
 * read straight from disk, the events a subscriber receives, and the live state the service
 * reports. Events are taken in on another thread, so tests poll or drain with a time limit instead
 * of expecting results at once. Two store wrappers stop a write before or after it reaches the
 * disk, which turns races between the intake and a command into fixed sequences. Building a new
 * service over the same store stands for a restart, so what still answers afterwards must have
 * come from the stored conversation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

#include "Conversation/ConversationFailureCode.h"
#include "FakeRuntimeConnector.h"
#include "Mirel/Conversation/Service/FileProjectConversationAttachmentStore.h"
#include "Mirel/Conversation/Service/FileProjectConversationStore.h"
#include "Mirel/Conversation/Service/ProjectConversationService.h"
#include "TestSupport/TestSupport.h"

namespace mirel::conversation {
namespace {

using namespace std::chrono_literals;
using agent::ProjectConversationEventKind;
using testing::FakeConnectorProvider;
using testing::makeEvent;
using Code = ProjectConversationFailure::Code;
using testing::failureCode;
using State = ProjectConversationTurnState;
const std::string kServiceProject = "project_service";

// Polls on the calling thread every 5 ms until the condition holds or the time is up. The
// condition can run many times, so it should read state and not change it. The steady clock keeps
// a change of the system time from stretching or cutting the wait.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    // One last look after the deadline counts a condition that became true during the final sleep.
    return condition();
}

// Reads up to `count` events and gives back fewer when the stream ends or 5 seconds pass, so
// callers check the size before they index. The limit covers the whole batch, not each event. With
// a count of 1 it serves as a read of the next event with a timeout.
std::vector<agent::ProjectConversationEvent> drain(agent::ConversationEventStream& stream,
                                                   std::size_t count) {
    std::vector<agent::ProjectConversationEvent> events;
    std::stop_source timeout;
    // The timer turns elapsed time into a stop request, which is how a blocked `next` gets woken.
    // It is declared after `timeout`, so it is destroyed first: the jthread destructor asks it to
    // stop and joins it while the stop source it refers to still exists.
    std::jthread timer([&](std::stop_token stop) {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        // The predicate stays false, so the wait ends on the jthread's own stop or after 5
        // seconds. On an early finish the stop request that follows reaches a token nobody waits
        // on any more.
        cv.wait_for(lock, stop, 5s, [] { return false; });
        timeout.request_stop();
    });
    while (events.size() < count) {
        auto event = stream.next(timeout.get_token());
        if (!event) {
            break;
        }
        events.push_back(*event);
    }
    return events;
}

// Holds the write that stores a turn's end (or the next write, when asked; after writing it) until
// released, as a slow disk holds the event intake between storing the end and forgetting the live
// turn; counts the reads made on the thread it watches.
class EndHoldingStore final : public ProjectConversationStoring {
public:
    // One instance serves one hold. Neither `endStored_` nor `released_` is set back, so after
    // `release` every later write passes straight through, even one that matches a hold again.
    explicit EndHoldingStore(std::shared_ptr<ProjectConversationStoring> inner)
        : inner_(std::move(inner)) {}
    std::optional<ProjectConversationSnapshot> load(const std::string& projectID,
                                                    std::stop_token stop) override {
        // The count separates the reads of one chosen thread from those of the event intake and
        // other callers. Until `watchThisThread` is called the watched id is the default one,
        // which no running thread has.
        if (std::this_thread::get_id() == watched_.load()) {
            ++watchedLoads_;
        }
        return inner_->load(projectID, stop);
    }
    ProjectConversationSnapshot compareAndSwap(const ProjectConversationSnapshot& snapshot,
                                               std::uint64_t expected,
                                               std::stop_token stop) override {
        // The inner write comes first, so during a hold the new snapshot is already on disk and
        // the test can read it, while the caller has not yet learned that its write succeeded.
        auto written = inner_->compareAndSwap(snapshot, expected, stop);
        bool heldHere = false;
        {
            // This lock is confined to its own block because the hold below locks the same mutex,
            // which is not recursive. The predicate runs under the lock, so it must not call this
            // store's methods that take it.
            std::lock_guard lock(mutex_);
            if (holdsWhere_ && holdsWhere_(written)) {
                // Clearing the predicate before waiting makes it match once, so later snapshots
                // that still satisfy it are not held.
                holdsWhere_ = nullptr;
                heldHere = true;
            }
        }
        // Three triggers share one hold. `exchange(false)` uses up the next-write request, while
        // `holds_` stays on and matches any snapshot whose last turn is completed. When the
        // predicate already matched, the short circuit leaves a next-write request unspent.
        if (heldHere || holdsNext_.exchange(false) ||
            (holds_ && !written.turns.empty() && written.turns.back().state == State::completed)) {
            std::unique_lock lock(mutex_);
            endStored_ = true;
            changed_.notify_all();
            // The wait gives up the mutex, so `waitForStoredEnd` and `release` can run on the
            // test's thread while the writer is stopped here.
            changed_.wait(lock, [&] { return released_; });
        }
        return written;
    }
    bool remove(const std::string& projectID) override { return inner_->remove(projectID); }

    void holdEnds() { holds_ = true; }
    void holdNextWrite() { holdsNext_ = true; }
    // Holds the first write whose stored snapshot satisfies `where` (not an earlier write that
    // happens to come first).
    void holdNextWriteWhere(std::function<bool(const ProjectConversationSnapshot&)> where) {
        std::lock_guard lock(mutex_);
        holdsWhere_ = std::move(where);
    }
    // Returns true once a write is on disk and its writer is held, whichever trigger held it, and
    // false after 5 seconds. Because `endStored_` is remembered, it does not matter whether the
    // write is held before or after this call.
    bool waitForStoredEnd() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return endStored_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    void watchThisThread() { watched_ = std::this_thread::get_id(); }
    int watchedLoads() const { return watchedLoads_.load(); }

private:
    std::shared_ptr<ProjectConversationStoring> inner_;
    std::atomic<bool> holds_ = false;
    std::atomic<bool> holdsNext_ = false;
    std::function<bool(const ProjectConversationSnapshot&)> holdsWhere_;
    std::atomic<std::thread::id> watched_;
    std::atomic<int> watchedLoads_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool endStored_ = false;
    bool released_ = false;
};

class ProjectConversationServiceTest : public ::testing::Test {
protected:
    // The store and the attachments have their initialisers in the class, so they exist before
    // this body builds the first service on them.
    ProjectConversationServiceTest() { rebuild(); }

    // Stands for a restart. The old service is let go first, so two services do not work on the
    // store at once. The provider is new, so calls counted by earlier connectors are gone, while
    // the store and attachments stay and carry the conversation over.
    void rebuild(ProjectConversationService::Options options = {}) {
        service.reset();
        provider = std::make_shared<FakeConnectorProvider>();
        service = ProjectConversationService::make(store, provider, attachments, options);
    }
    // Tests pass a deadline of a few hundred milliseconds so that the watchdog fires, or would
    // have fired, within the test.
    void rebuildWithCancellationDeadline(std::chrono::milliseconds deadline) {
        ProjectConversationService::Options options;
        options.cancellationDeadline = deadline;
        rebuild(options);
    }
    // The request ID is what makes a start repeatable: the same ID with the same text is a replay,
    // and the same ID with other text is refused. Tests that go through several rounds on one
    // store therefore build a new ID for each round.
    StartProjectConversationTurnRequest start(std::string requestID, std::string text = "Hello") {
        return {kServiceProject, std::move(requestID), std::move(text),
                std::nullopt,    std::nullopt,         {}};
    }
    std::shared_ptr<testing::FakeRuntimeConnector> runtime() {
        return provider->current(kServiceProject);
    }
    // Reads the file store itself and not a wrapper a test may have put around it, so it works
    // during a hold and adds nothing to the wrapper's counts. It dereferences the result, so a
    // conversation must already be stored.
    ProjectConversationSnapshot stored() { return *store->load(kServiceProject); }
    // Starts a turn and waits until the runtime's turn_started has been projected.
    StartProjectConversationTurnResult startRunning(const std::string& requestID) {
        const auto result = service->startConversationTurn(start(requestID));
        // The fake does not announce the turn by itself; the test emits the event. Waiting for
        // `running` on disk means the intake has read this event, so the test begins with it out
        // of the stream's buffer.
        runtime()->emit(makeEvent(ProjectConversationEventKind::turnStarted, result.runtimeTurnID));
        EXPECT_TRUE(eventually([&] { return stored().turns.back().state == State::running; }));
        return result;
    }

    ::mirel::testing::TemporaryDirectory folder;
    std::shared_ptr<FileProjectConversationStore> store =
        std::make_shared<FileProjectConversationStore>(folder.path());
    std::shared_ptr<FileProjectConversationAttachmentStore> attachments =
        std::make_shared<FileProjectConversationAttachmentStore>();
    std::shared_ptr<FakeConnectorProvider> provider;
    std::shared_ptr<ProjectConversationService> service;
};

TEST_F(ProjectConversationServiceTest, ATurnIsRecordedStartedAndProjectedFromItsEvents) {
    // Subscribing before the start makes `turn_started` the first event received, which is why the
    // delta is expected at index 1 below.
    const auto events = service->observeConversationEvents({kServiceProject});
    const auto result = service->startConversationTurn(start("request-1", "  Hello  "));
    EXPECT_EQ(result.runtimeTurnID, "turn-1");
    EXPECT_FALSE(result.replayed);
    ASSERT_EQ(runtime()->starts().size(), 1U);
    EXPECT_FALSE(runtime()->starts().front().existingThreadID);
    auto snapshot = stored();
    ASSERT_EQ(snapshot.messages.size(), 1U);
    // The text is stored with its outer spaces, just as it was sent.
    EXPECT_EQ(snapshot.messages.front().text, "  Hello  ");
    EXPECT_EQ(snapshot.turns.front().runtimeTurnID, "turn-1");
    EXPECT_EQ(snapshot.runtimeThreadID, "thread-1");

    auto delta = makeEvent(ProjectConversationEventKind::assistantTextDelta, "turn-1");
    delta.text = "Hi";
    auto completed = makeEvent(ProjectConversationEventKind::assistantMessageCompleted, "turn-1");
    completed.itemID = "item-1";
    completed.text = "Hi there";
    auto tool = makeEvent(ProjectConversationEventKind::toolStarted, "turn-1");
    tool.tool = agent::ProjectConversationToolSummary{};
    tool.tool->id = "tool-1";
    tool.tool->toolName = "mirel.project.inspect";
    tool.tool->startedAt = std::chrono::system_clock::now();
    // The completed message is sent twice, to show that a repeated event is passed on but stored
    // once: six events arrive below, yet the snapshot has two messages, the person's and one from
    // the assistant. The tool gets no completion of its own.
    for (const auto& event :
         {makeEvent(ProjectConversationEventKind::turnStarted, "turn-1"), delta, completed,
          completed, tool, makeEvent(ProjectConversationEventKind::turnCompleted, "turn-1")}) {
        runtime()->emit(event);
    }
    const auto received = drain(*events, 6);
    ASSERT_EQ(received.size(), 6U);
    EXPECT_EQ(received[1].kind, ProjectConversationEventKind::assistantTextDelta);
    // Receiving the last event is followed by a wait for the live turn to go, so the snapshot read
    // next is the one after the turn's end.
    EXPECT_TRUE(eventually([&] { return !service->activeTurn(kServiceProject); }));
    snapshot = stored();
    EXPECT_EQ(snapshot.turns.front().state, State::completed);
    ASSERT_EQ(snapshot.messages.size(), 2U);
    // The ID is derived from the runtime's item, `item-1` giving `assistant_item-1`. A stable ID
    // is what lets the second copy of the message land on the first.
    EXPECT_EQ(snapshot.messages.back().id, "assistant_item-1");
    ASSERT_EQ(snapshot.tools.size(), 1U);
    // The turn's end closes a tool that was still open, so a finished turn does not show a tool
    // running for ever.
    EXPECT_EQ(snapshot.tools.front().state, agent::ProjectConversationToolState::completed);

    service->startConversationTurn(start("request-2"));
    // The second start carries the thread stored by the first turn, so the conversation goes on in
    // the same runtime thread. The first start had none to give.
    EXPECT_EQ(runtime()->starts().back().existingThreadID, "thread-1");
}

// A store that counts its writes and can hold the next one until released.
class GatedStore final : public ProjectConversationStoring {
public:
    explicit GatedStore(std::shared_ptr<FileProjectConversationStore> inner)
        : inner_(std::move(inner)) {}
    std::optional<ProjectConversationSnapshot> load(const std::string& projectID,
                                                    std::stop_token stop) override {
        return inner_->load(projectID, stop);
    }
    ProjectConversationSnapshot compareAndSwap(const ProjectConversationSnapshot& snapshot,
                                               std::uint64_t expected,
                                               std::stop_token stop) override {
        // Unlike the other wrapper this one stops before the inner write, so nothing of the held
        // snapshot is on disk. The count goes up before the wait, so a held write is already
        // visible in `writes()`.
        std::unique_lock lock(mutex_);
        ++writes_;
        held_.wait(lock, [&] { return !holding_; });
        // Unlocking before the inner write leaves `hold`, `release` and `writes` free to run while
        // the file is being written.
        lock.unlock();
        return inner_->compareAndSwap(snapshot, expected, stop);
    }
    bool remove(const std::string& projectID) override { return inner_->remove(projectID); }
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        held_.notify_all();
    }
    int writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }

private:
    std::shared_ptr<FileProjectConversationStore> inner_;
    std::mutex mutex_;
    std::condition_variable held_;
    bool holding_ = false;
    int writes_ = 0;
};

// Events that queue up while a write is under way (Codex calling tools faster than the
// conversation is written) are stored together in one write, and still reach the panel each in
// its order, the turn's end last; so the end is stored and shown at once, whatever the backlog.
TEST_F(ProjectConversationServiceTest, ABacklogOfEventsIsStoredInOneWriteAndBroadcastInOrder) {
    auto gated = std::make_shared<GatedStore>(store);
    service.reset();
    provider = std::make_shared<FakeConnectorProvider>();
    service = ProjectConversationService::make(gated, provider, attachments);
    const auto events = service->observeConversationEvents({kServiceProject});
    const auto result = service->startConversationTurn(start("request-1"));
    runtime()->emit(makeEvent(ProjectConversationEventKind::turnStarted, result.runtimeTurnID));
    ASSERT_TRUE(eventually([&] { return stored().turns.back().state == State::running; }));
    // The gate closes once the turn's start is stored, so the writes held from here on belong to
    // the tool events.
    gated->hold();
    const auto tool = [&](ProjectConversationEventKind kind, int index) {
        auto event = makeEvent(kind, result.runtimeTurnID);
        event.tool = agent::ProjectConversationToolSummary{};
        event.tool->id = "tool-" + std::to_string(index);
        event.tool->toolName = "mirel.scene.apply";
        // The state is set to match the kind, so a start is recorded as running and a completion
        // as completed.
        event.tool->state = kind == ProjectConversationEventKind::toolStarted
                                ? agent::ProjectConversationToolState::running
                                : agent::ProjectConversationToolState::completed;
        event.tool->startedAt = std::chrono::system_clock::now();
        return event;
    };
    runtime()->emit(tool(ProjectConversationEventKind::toolStarted, 0));
    ASSERT_TRUE(eventually([&] { return gated->writes() > 0; }));  // the write under way
    const int before = gated->writes();
    // Tools 1 to 29 give a start and a completion each, 58 events, and the turn's end makes 59.
    // With the gate closed they can do nothing but wait behind the write.
    for (int index = 1; index < 30; ++index) {
        runtime()->emit(tool(ProjectConversationEventKind::toolStarted, index));
        runtime()->emit(tool(ProjectConversationEventKind::toolCompleted, index));
    }
    auto end = makeEvent(ProjectConversationEventKind::turnCompleted, result.runtimeTurnID);
    // The kind says that the turn ended and `turnState` says how. The stored turn follows the
    // state, so it reads `cancelled` although the event is `turnCompleted`.
    end.turnState = State::cancelled;
    runtime()->emit(end);
    gated->release();
    ASSERT_TRUE(eventually([&] { return stored().turns.back().state == State::cancelled; }));
    // The bound leaves room for the write of tool 0 beside the one for the backlog. One write per
    // event would give about sixty.
    EXPECT_LE(gated->writes() - before, 2);  // the backlog, in one write (and its end)
    EXPECT_EQ(stored().tools.size(), 30U);
    std::vector<agent::ProjectConversationEvent> received;
    // 61 is the turn's start, the start of tool 0, the 58 tool events and the end. Dropping the
    // start leaves 60, so the checks below can count from tool 0.
    for (const auto& event : drain(*events, 61)) {
        if (event.kind != ProjectConversationEventKind::turnStarted) {
            received.push_back(event);
        }
    }
    ASSERT_EQ(received.size(), 60U);
    ASSERT_TRUE(received.front().tool);
    EXPECT_EQ(received.front().tool->id, "tool-0");
    for (int index = 1; index < 30; ++index) {
        // Tool 0 has index 0, so tool n starts at 2n - 1 and completes at 2n: tool 3 is at 5 and
        // 6, tool 29 at 57 and 58, and the end at 59. A batch that merged or reordered events
        // would break these positions.
        ASSERT_TRUE(received[static_cast<std::size_t>(2 * index - 1)].tool);
        EXPECT_EQ(received[static_cast<std::size_t>(2 * index - 1)].tool->id,
                  "tool-" + std::to_string(index));
        EXPECT_EQ(received[static_cast<std::size_t>(2 * index)].kind,
                  ProjectConversationEventKind::toolCompleted);
    }
    EXPECT_EQ(received.back().kind, ProjectConversationEventKind::turnCompleted);
    EXPECT_FALSE(service->activeTurn(kServiceProject));
}

TEST_F(ProjectConversationServiceTest, StartsAreIdempotentAndOneAtATime) {
    const auto first = startRunning("request-1");
    // A new ID is refused while a turn runs, but the same call with `request-1` below is answered.
    // So the request ID has to be looked up before the check for a busy conversation, or a client
    // repeating a start whose answer it lost would be told to wait for its own turn.
    EXPECT_EQ(failureCode([&] { service->startConversationTurn(start("request-2")); }),
              Code::conversationBusy);
    const auto again = service->startConversationTurn(start("request-1"));
    EXPECT_TRUE(again.replayed);
    EXPECT_EQ(again.runtimeTurnID, first.runtimeTurnID);
    EXPECT_EQ(failureCode([&] { service->startConversationTurn(start("request-1", "Other")); }),
              Code::requestIDReused);
    runtime()->emit(makeEvent(ProjectConversationEventKind::turnCompleted, first.runtimeTurnID));
    ASSERT_TRUE(eventually([&] { return !service->activeTurn(kServiceProject); }));
    // After the end the replay comes from the stored turn and reports its present state,
    // `completed`. The runtime has still seen a single start.
    const auto replay = service->startConversationTurn(start("request-1"));
    EXPECT_TRUE(replay.replayed);
    EXPECT_EQ(replay.state, State::completed);
    EXPECT_EQ(runtime()->starts().size(), 1U);
    // Text of nothing but white space counts as empty, even though surrounding spaces in a real
    // message are kept.
    EXPECT_EQ(failureCode([&] { service->startConversationTurn(start("request-3", " \n ")); }),
              Code::invalidMessage);
}

// The panel sees a turn's end once it is stored; a start sent at once is not refused as busy
// while the intake has yet to forget the live turn, and that late forgetting leaves the new turn.
TEST_F(ProjectConversationServiceTest, AStartRightAfterATurnsEndIsStoredGoesAhead) {
    const auto holding = std::make_shared<EndHoldingStore>(store);
    service.reset();
    provider = std::make_shared<FakeConnectorProvider>();
    service = ProjectConversationService::make(holding, provider, attachments);
    const auto first = startRunning("request-1");
    const auto events = service->observeConversationEvents({kServiceProject});
    // The hold is armed after the first turn is running, so the write it catches is the one that
    // stores that turn as completed.
    holding->holdEnds();
    runtime()->emit(makeEvent(ProjectConversationEventKind::turnCompleted, first.runtimeTurnID));
    ASSERT_TRUE(holding->waitForStoredEnd());
    // This is the gap under test: the end is on disk, but the intake is stopped in its write and
    // the service still lists the turn as live.
    ASSERT_TRUE(service->activeTurn(kServiceProject));
    std::optional<StartProjectConversationTurnResult> second;
    std::optional<Code> refused;
    std::atomic<bool> done = false;
    // The start runs on its own thread because it may have to wait for the held intake. On the
    // test's thread that would block the `release` further down.
    std::thread starting([&] {
        holding->watchThisThread();
        try {
            second = service->startConversationTurn(start("request-2"));
        } catch (const ProjectConversationFailure& failure) {
            refused = failure.code;
        }
        // Set last, after the result or the refusal is written. The join below then makes both
        // variables safe to read here.
        done = true;
    });
    // Released once the start is refused, or admitted and reading the stored conversation on.
    EXPECT_TRUE(eventually([&] { return done.load() || holding->watchedLoads() >= 2; }));
    holding->release();
    starting.join();
    ASSERT_FALSE(refused) << static_cast<int>(*refused);
    ASSERT_TRUE(second);
    EXPECT_EQ(runtime()->starts().size(), 2U);
    EXPECT_EQ(stored().turns.front().state, State::completed);
    // The intake forgets the ended turn before it tells of the end.
    bool toldEnd = false;
    // The turn's start may still be queued ahead of the end, so a few events are read one by one.
    // Once the end has been told, the forgetting is over, and the live turn checked next is what
    // it left behind.
    for (int read = 0; read < 4 && !toldEnd; ++read) {
        const auto next = drain(*events, 1);
        toldEnd = !next.empty() && next.front().kind == ProjectConversationEventKind::turnCompleted;
    }
    EXPECT_TRUE(toldEnd);
    const auto live = service->activeTurn(kServiceProject);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->requestID, "request-2");
    // A start while a turn runs is still busy.
    EXPECT_EQ(failureCode([&] { service->startConversationTurn(start("request-3")); }),
              Code::conversationBusy);
}

TEST_F(ProjectConversationServiceTest, AFailedStartKeepsTheMessageAndFailsTheTurn) {
    // Set on the provider before the first start, because the connector that must fail does not
    // exist yet.
    provider->configure = [](testing::FakeRuntimeConnector& connector) {
        connector.onStart =
            [](const agent::RuntimeTurnStartRequest&) -> agent::RuntimeTurnStartResult {
            throw ProjectConversationFailure(Code::runtimeUnavailable, "Codex is gone.", true,
                                             false);
        };
    };
    EXPECT_EQ(failureCode([&] { service->startConversationTurn(start("request-1")); }),
              Code::runtimeUnavailable);
    const auto snapshot = stored();
    ASSERT_EQ(snapshot.messages.size(), 1U);
    // The message and the turn are written before the runtime is asked, so a refused start leaves
    // both in the transcript, with the runtime's own sentence as the reason. A completion time and
    // no live turn mean the next start is not blocked.
    EXPECT_EQ(snapshot.turns.front().state, State::failed);
    EXPECT_EQ(snapshot.turns.front().failure->message, "Codex is gone.");
    EXPECT_TRUE(snapshot.turns.front().completedAt);
    EXPECT_FALSE(service->activeTurn(kServiceProject));
}

TEST_F(ProjectConversationServiceTest, SteeringIsRecordedOnceAndReplayed) {
    const auto turn = startRunning("request-1");
    const SteerProjectConversationTurnRequest steer{kServiceProject, "steer-1", *turn.runtimeTurnID,
                                                    "Make it blue"};
    const auto result = service->steerConversationTurn(steer);
    EXPECT_TRUE(result.accepted);
    // The equal result with a steer count of 1 shows that the repeat was answered from the
    // receipt. Changing only the text under the same ID is refused, since the receipt belongs to
    // the first text.
    EXPECT_EQ(service->steerConversationTurn(steer), result);
    EXPECT_EQ(runtime()->steerCount(), 1U);
    auto changed = steer;
    changed.text = "Make it red";
    EXPECT_EQ(failureCode([&] { service->steerConversationTurn(changed); }), Code::requestIDReused);
    const auto snapshot = stored();
    EXPECT_EQ(std::count_if(snapshot.messages.begin(), snapshot.messages.end(),
                            [](const auto& m) { return m.requestID == "steer-1"; }),
              1);
    // After a restart the receipt answers; the runtime is not asked again.
    rebuild();
    EXPECT_EQ(service->steerConversationTurn(steer), result);

    runtime();  // none yet in the new service
    EXPECT_EQ(
        failureCode([&] {
            service->steerConversationTurn({kServiceProject, "steer-2", *turn.runtimeTurnID, "x"});
        }),
        Code::turnNotActive);
}

// A steer the runtime refused before anything reached Codex ran nowhere: it is reported as it
// is (a missed turn in plain words), its reservation released so the request can be sent again;
// only a failure after the text may have reached Codex is an unknown outcome.
TEST_F(ProjectConversationServiceTest, SteerFailuresKnownToPrecedeCodexAreNoUnknownOutcome) {
    struct Case {
        const char* name;
        ProjectConversationFailure thrown;
        Code expected;
        const char* message;
    };
    // The two `runtimeUnavailable` rows differ in their wording and in the last flag. With true
    // the failure is known to come before Codex and is passed on; with false it becomes
    // `operationOutcomeUnknown`. The last row shows that the unknown code stays unknown even when
    // that flag is true. Only the first row's text is put into plainer words with the code kept.
    const std::vector<Case> cases{
        {"turn ended in the runtime",
         {Code::turnNotActive, "The requested Codex turn cannot accept guidance.", false, true},
         Code::turnNotActive,
         "The turn ended before your guidance could join it."},
        {"runtime not connected",
         {Code::runtimeUnavailable, "The project is not connected to Codex.", true, true},
         Code::runtimeUnavailable,
         "The project is not connected to Codex."},
        {"lost while sending",
         {Code::runtimeUnavailable, "The Codex connection closed unexpectedly.", true, false},
         Code::operationOutcomeUnknown,
         "Mirel cannot safely determine whether this command already ran."},
        {"timed out",
         {Code::operationOutcomeUnknown, "Codex did not confirm whether the request completed.",
          false, true},
         Code::operationOutcomeUnknown,
         "Mirel cannot safely determine whether this command already ran."},
    };
    const auto turn = startRunning("request-1");
    int index = 0;
    for (const auto& entry : cases) {
        const std::string requestID = "steer-" + std::to_string(++index);
        // Replaced on each round, because it refers to the loop's `entry`. It is cleared after the
        // loop so that the last steer gets the fake's normal answer.
        runtime()->onSteer =
            [&](const agent::RuntimeTurnSteerRequest&) -> agent::RuntimeTurnSteerResult {
            throw entry.thrown;
        };
        const SteerProjectConversationTurnRequest steer{kServiceProject, requestID,
                                                        *turn.runtimeTurnID, "Make it blue"};
        try {
            service->steerConversationTurn(steer);
            ADD_FAILURE() << entry.name;
        } catch (const ProjectConversationFailure& failure) {
            EXPECT_EQ(failure.code, entry.expected) << entry.name;
            EXPECT_EQ(failure.message, entry.message) << entry.name;
        }
        const bool known = entry.expected != Code::operationOutcomeUnknown;
        // The receipt decides what a repeat means. The first two rows leave none, so the ID is
        // free to be sent again; the last two keep theirs, so a repeat is told that the outcome is
        // unknown and the text is not sent twice.
        EXPECT_EQ(stored()
                      .commandReceipt(ProjectConversationCommandKind::steerTurn, requestID)
                      .has_value(),
                  !known)
            << entry.name;
        // The same request again gets the same answer, never an unknown outcome it did not have.
        EXPECT_EQ(failureCode([&] { service->steerConversationTurn(steer); }), entry.expected)
            << entry.name;
    }
    runtime()->onSteer = nullptr;
    // A plain steer still goes through, which shows that none of the four failures ended the turn
    // or left it busy.
    EXPECT_TRUE(service
                    ->steerConversationTurn(
                        {kServiceProject, "steer-next", *turn.runtimeTurnID, "Make it blue"})
                    .accepted);
}

TEST_F(ProjectConversationServiceTest, SteeringAClosingSessionIsBusyAndLeavesNoReceipt) {
    const auto turn = startRunning("request-1");
    const SteerProjectConversationTurnRequest steer{kServiceProject, "steer-1", *turn.runtimeTurnID,
                                                    "Make it blue"};
    std::optional<Code> whileClosing;
    // The steer is sent from inside the shutdown, the one moment when the session is closing but
    // not yet closed. It must come back with an answer: if closing kept a lock that steering
    // needs, this call would not return. The optional stays empty if the hook does not run, and
    // the check below then fails.
    runtime()->onShutdown = [&] {
        whileClosing = failureCode([&] { service->steerConversationTurn(steer); });
    };
    service->closeConversationSession({kServiceProject});
    EXPECT_EQ(whileClosing, Code::conversationBusy);
    // The same ID now gets `turnNotActive` and not a stored `conversationBusy`, so the refusal
    // during the close was not recorded. The transcript has no message for it either.
    EXPECT_EQ(failureCode([&] { service->steerConversationTurn(steer); }), Code::turnNotActive);
    const auto messages = stored().messages;
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const auto& m) { return m.requestID == "steer-1"; }),
              0);
}

TEST_F(ProjectConversationServiceTest,
       ApprovalsSetTheTurnBackToRunningAndAreNotReplayedAfterARestart) {
    const auto turn = startRunning("request-1");
    auto requested = makeEvent(ProjectConversationEventKind::approvalRequested, turn.runtimeTurnID);
    requested.approval = agent::RuntimeApprovalPrompt{};
    requested.approval->id = "approval-1";
    runtime()->emit(requested);
    ASSERT_TRUE(eventually([&] { return stored().turns.back().state == State::awaitingApproval; }));
    // The turn is live but waits for a decision, so guidance is refused with the same code as for
    // a turn that ended.
    EXPECT_EQ(
        failureCode([&] {
            service->steerConversationTurn({kServiceProject, "steer", *turn.runtimeTurnID, "x"});
        }),
        Code::turnNotActive);
    const RespondToProjectConversationApprovalRequest answer{
        kServiceProject, "answer-1", "approval-1",
        agent::RuntimeApprovalResponse{agent::RuntimeApprovalDecision::accept}};
    const auto result = service->respondToConversationApproval(answer);
    EXPECT_EQ(result.remainingApprovalCount, 0);
    // Read without polling: the turn is stored as running before the answer to the approval
    // returns.
    EXPECT_EQ(stored().turns.back().state, State::running);
    EXPECT_EQ(service->respondToConversationApproval(answer), result);
    EXPECT_EQ(runtime()->approvalCount(), 1U);
    auto declined = answer;
    declined.response.value = agent::RuntimeApprovalDecision::decline;
    // The decision is part of what the request ID stands for, so turning an accept into a decline
    // under the same ID is refused and does not reach the runtime as a second answer.
    EXPECT_EQ(failureCode([&] { service->respondToConversationApproval(declined); }),
              Code::requestIDReused);
    std::vector<agent::ConversationChoiceResponse> nine(9);
    for (std::size_t index = 0; index < nine.size(); ++index) {
        nine[index].requestID = "choice-" + std::to_string(index);
    }
    auto tooMany = answer;
    // With a fresh ID this request is neither a replay of `answer-1` nor a reuse of it, so the
    // refusal comes from what it asks for.
    tooMany.requestID = "answer-2";
    tooMany.response.value = nine;
    EXPECT_EQ(failureCode([&] { service->respondToConversationApproval(tooMany); }),
              Code::approvalNotFound);
    rebuild();
    // Unlike a steer, an approval is not answered from its receipt after a restart. The new
    // service says that the outcome is unknown and does not repeat the earlier result.
    EXPECT_EQ(failureCode([&] { service->respondToConversationApproval(answer); }),
              Code::operationOutcomeUnknown);
}

TEST_F(ProjectConversationServiceTest, AnUnconfirmedCancellationClosesTheSessionAsDisconnected) {
    rebuildWithCancellationDeadline(std::chrono::milliseconds(150));
    const auto turn = startRunning("request-1");
    const auto events = service->observeConversationEvents({kServiceProject});
    // Held here because the watchdog closes this session; the checks on the shutdown and the
    // interrupt count need this very connector.
    const auto connector = runtime();
    const CancelProjectConversationTurnRequest cancel{kServiceProject, "cancel-1",
                                                      *turn.runtimeTurnID};
    // The call returns as soon as the interrupt is accepted. The turn is still live then, and the
    // watchdog bounds how long it may stay so.
    EXPECT_TRUE(service->cancelConversationTurn(cancel).cancellationRequested);
    EXPECT_TRUE(service->hasCancellationWatchdog(kServiceProject));
    // Between the accepted stop and the turn's end, guidance is turned away as busy, not as sent
    // to an inactive turn.
    EXPECT_EQ(
        failureCode([&] {
            service->steerConversationTurn({kServiceProject, "steer", *turn.runtimeTurnID, "x"});
        }),
        Code::conversationBusy);
    // The turn's start may still reach this subscriber before the watchdog fires.
    auto received = drain(*events, 1);
    if (!received.empty() && received.front().kind == ProjectConversationEventKind::turnStarted) {
        received = drain(*events, 1);
    }
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received.front().kind, ProjectConversationEventKind::runtimeDisconnected);
    ASSERT_TRUE(received.front().failure);
    EXPECT_EQ(received.front().failure->code, Code::runtimeRequestTimedOut);
    // The snapshot is read right after the event without polling, so the end has to be stored
    // before the panel is told.
    const auto snapshot = stored();
    EXPECT_EQ(snapshot.turns.back().state, State::disconnected);
    EXPECT_TRUE(connector->wasShutDown());
    EXPECT_FALSE(service->activeTurn(kServiceProject));
    // The completed receipt answers a repeat without a new interrupt.
    EXPECT_TRUE(service->cancelConversationTurn(cancel).cancellationRequested);
    EXPECT_EQ(connector->interruptCount(), 1U);
}

// The deadline's sentence names what did not answer: Codex, when it never confirmed the stop, or
// the host, when Codex confirmed it and the host never passed the end on. Codex's confirmation
// does not stand the watchdog down.
TEST_F(ProjectConversationServiceTest, TheCancellationDeadlineNamesWhatDidNotAnswer) {
    const struct {
        bool confirmed;
        const char* message;
    } cases[] = {
        {false, "Codex did not confirm that the turn stopped before the cancellation deadline."},
        {true,
         "Codex confirmed the stop, but Mirel's Runtime Host did not report the end of the "
         "turn before the cancellation deadline."},
    };
    int round = 0;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.confirmed);
        rebuildWithCancellationDeadline(std::chrono::milliseconds(150));
        // Both rounds share one store, so the number keeps the IDs apart: `request-1` and
        // `cancel-1`, then `request-2` and `cancel-2`. With the same IDs the second round would be
        // answered as a replay of the first.
        const auto turn = startRunning("request-" + std::to_string(++round));
        const auto events = service->observeConversationEvents({kServiceProject});
        if (entry.confirmed) {
            runtime()->onInterrupt = [&](const agent::RuntimeTurnInterruptRequest& request) {
                auto confirmed =
                    makeEvent(ProjectConversationEventKind::warning, turn.runtimeTurnID);
                // `hostReport` says that Codex has stopped and the host's report is still due. It
                // changes the sentence of the failure, but the watchdog is expected to stay armed,
                // as checked after the cancel.
                confirmed.turnEndWait = agent::RuntimeTurnEndWait::hostReport;
                runtime()->emit(confirmed);
                return agent::RuntimeTurnInterruptResult{request.projectID, request.requestID,
                                                         request.turnID, true};
            };
        }
        EXPECT_TRUE(
            service
                ->cancelConversationTurn(
                    {kServiceProject, "cancel-" + std::to_string(round), *turn.runtimeTurnID})
                .cancellationRequested);
        EXPECT_TRUE(service->hasCancellationWatchdog(kServiceProject));
        std::optional<agent::ProjectConversationEvent> ended;
        // Three reads cover the longest case: the turn's start, the warning sent by the interrupt
        // hook, and the disconnect. The loop stops as soon as the disconnect is found.
        for (int read = 0; read < 3 && !ended; ++read) {
            for (const auto& event : drain(*events, 1)) {
                if (event.kind == ProjectConversationEventKind::runtimeDisconnected) {
                    ended = event;
                }
            }
        }
        ASSERT_TRUE(ended && ended->failure);
        EXPECT_EQ(ended->failure->code, Code::runtimeRequestTimedOut);
        EXPECT_EQ(ended->failure->message, entry.message);
        ASSERT_TRUE(stored().turns.back().failure);
        EXPECT_EQ(stored().turns.back().failure->message, entry.message);
    }
}

TEST_F(ProjectConversationServiceTest, ATurnEndDisarmsTheWatchdog) {
    rebuildWithCancellationDeadline(std::chrono::milliseconds(400));
    const auto turn = startRunning("request-1");
    service->cancelConversationTurn({kServiceProject, "cancel-1", *turn.runtimeTurnID});
    auto ended = makeEvent(ProjectConversationEventKind::turnCompleted, turn.runtimeTurnID);
    ended.turnState = State::cancelled;
    runtime()->emit(ended);
    // The watchdog has to go with the turn. Left armed, it would fire at 400 ms and close a
    // session whose turn had already ended.
    ASSERT_TRUE(eventually([&] { return !service->hasCancellationWatchdog(kServiceProject); }));
    // 500 ms passes the 400 ms deadline, so a watchdog that was still armed would have shut the
    // runtime down by the checks below.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(stored().turns.back().state, State::cancelled);
    EXPECT_FALSE(runtime()->wasShutDown());
    // A cancel of a turn that ended, with no live turn, answers from the record.
    const auto late =
        service->cancelConversationTurn({kServiceProject, "cancel-2", *turn.runtimeTurnID});
    // False tells the caller that there was nothing left to stop. An unknown turn ID is an error
    // instead, because the record has no such turn to answer from.
    EXPECT_FALSE(late.cancellationRequested);
    EXPECT_EQ(failureCode([&] {
                  service->cancelConversationTurn({kServiceProject, "cancel-3", "turn-unknown"});
              }),
              Code::turnNotActive);
}

// A turn the host has ended but whose end waits for the project lock (a commit of the turn, or
// another program's hold) is not lost: the watchdog stands down, the session stays open past the
// deadline, and the turn ends as the host then reports it.
TEST_F(ProjectConversationServiceTest, AnEndTheHostHoldsForTheProjectLockOutlastsTheWatchdog) {
    rebuildWithCancellationDeadline(std::chrono::milliseconds(150));
    const auto turn = startRunning("request-1");
    const auto events = service->observeConversationEvents({kServiceProject});
    service->cancelConversationTurn({kServiceProject, "cancel-1", *turn.runtimeTurnID});
    auto waiting = makeEvent(ProjectConversationEventKind::warning, turn.runtimeTurnID);
    // `projectSave` differs from `hostReport`: the host already has the end in hand and will
    // report it, so the deadline no longer applies.
    waiting.turnEndWait = agent::RuntimeTurnEndWait::projectSave;
    runtime()->emit(waiting);
    // The turn's start may still reach this subscriber first.
    bool heard = false;
    // Two reads are enough for the turn's start and the warning, in that order.
    for (int read = 0; read < 2 && !heard; ++read) {
        const auto received = drain(*events, 1);
        heard = !received.empty() &&
                received.front().turnEndWait == agent::RuntimeTurnEndWait::projectSave;
    }
    ASSERT_TRUE(heard);  // the panel hears what the stop waits for
    // Checked directly after the event arrives, so the watchdog must be stood down before the
    // warning is passed on.
    EXPECT_FALSE(service->hasCancellationWatchdog(kServiceProject));
    std::this_thread::sleep_for(400ms);  // past the deadline
    EXPECT_FALSE(runtime()->wasShutDown());
    EXPECT_TRUE(service->activeTurn(kServiceProject));
    auto ended = makeEvent(ProjectConversationEventKind::turnCompleted, turn.runtimeTurnID);
    ended.turnState = State::cancelled;
    runtime()->emit(ended);
    ASSERT_TRUE(eventually([&] { return stored().turns.back().state == State::cancelled; }));
    // The turn ends as a plain cancellation. A failure here would mean that the deadline had
    // closed it after all.
    EXPECT_FALSE(stored().turns.back().failure);
}

// The host may say what the end waits for before the interrupt's answer arrives: the accepted
// interrupt then arms no watchdog for that turn.
TEST_F(ProjectConversationServiceTest, AnEndWaitHeardBeforeTheInterruptsAnswerArmsNoWatchdog) {
    rebuildWithCancellationDeadline(std::chrono::milliseconds(150));
    const auto turn = startRunning("request-1");
    const auto events = service->observeConversationEvents({kServiceProject});
    runtime()->onInterrupt = [&](const agent::RuntimeTurnInterruptRequest& request) {
        auto waiting = makeEvent(ProjectConversationEventKind::warning, turn.runtimeTurnID);
        waiting.turnEndWait = agent::RuntimeTurnEndWait::projectLock;
        runtime()->emit(waiting);
        bool heard = false;
        for (int read = 0; read < 2 && !heard; ++read) {
            // Waiting for the event inside the hook fixes the order: the intake has handled the
            // warning before the interrupt is answered. Without this wait the cancel could return
            // first and the test would prove nothing about an early warning.
            const auto received = drain(*events, 1);
            heard = !received.empty() && received.front().turnEndWait.has_value();
        }
        EXPECT_TRUE(heard);
        return agent::RuntimeTurnInterruptResult{request.projectID, request.requestID,
                                                 request.turnID, true};
    };
    EXPECT_TRUE(service->cancelConversationTurn({kServiceProject, "cancel-1", *turn.runtimeTurnID})
                    .cancellationRequested);
    // The service has to remember the wait for this turn, since the warning came when there was no
    // watchdog to stand down. `projectLock` has the same effect here as `projectSave` has on an
    // armed one.
    EXPECT_FALSE(service->hasCancellationWatchdog(kServiceProject));
    EXPECT_TRUE(service->activeTurn(kServiceProject));
}

// Stop always ends a turn this service holds: when the runtime answers that it holds no such
// turn, the turn ends here as cancelled, in the store and for the panel, and the next turn starts.
TEST_F(ProjectConversationServiceTest, StoppingATurnTheRuntimeNoLongerHoldsEndsItAsCancelled) {
    const auto turn = startRunning("request-1");
    const auto events = service->observeConversationEvents({kServiceProject});
    runtime()->onInterrupt =
        [](const agent::RuntimeTurnInterruptRequest&) -> agent::RuntimeTurnInterruptResult {
        // For a stop, this refusal means that the goal is already reached, so the caller gets an
        // accepted cancellation and not the failure.
        throw ProjectConversationFailure(Code::turnNotActive,
                                         "The requested Codex turn is no longer active.", false,
                                         true, "Refresh the conversation and retry.");
    };
    EXPECT_TRUE(service->hasAnyActiveTurn());
    const auto stopped =
        service->cancelConversationTurn({kServiceProject, "cancel-1", *turn.runtimeTurnID});
    EXPECT_TRUE(stopped.cancellationRequested);
    // The end is stored and the live turn dropped before the cancel returns, which is why these
    // checks do not poll. No event from the runtime would come to do it later.
    EXPECT_EQ(stored().turns.back().state, State::cancelled);
    EXPECT_FALSE(stored().turns.back().failure);
    EXPECT_FALSE(service->activeTurn(kServiceProject));
    EXPECT_FALSE(service->hasAnyActiveTurn());
    EXPECT_FALSE(service->hasCancellationWatchdog(kServiceProject));
    auto received = drain(*events, 1);
    if (!received.empty() && received.front().kind == ProjectConversationEventKind::turnStarted) {
        received = drain(*events, 1);
    }
    ASSERT_EQ(received.size(), 1U);
    // The panel gets an ordinary end with the state `cancelled`, so it needs no special case for a
    // turn that the runtime had lost.
    EXPECT_EQ(received.front().kind, ProjectConversationEventKind::turnCompleted);
    EXPECT_EQ(received.front().turnState, State::cancelled);
    EXPECT_TRUE(service->startConversationTurn(start("request-2")).runtimeTurnID);
}

// An intake that fell a whole buffer behind cannot follow the turn: the session is closed (so the
// host ends the Codex turn and what it started), the turn is stored as stopped for that reason
// with the text it streamed, the panel is told, and the next message starts on a fresh session.
TEST_F(ProjectConversationServiceTest, ATurnWhoseEventsOverranIsStoppedAtTheRuntime) {
    const auto holding = std::make_shared<EndHoldingStore>(store);
    service.reset();
    provider = std::make_shared<FakeConnectorProvider>();
    provider->configure = [](testing::FakeRuntimeConnector& connector) {
        // A buffer of two events that reports an overrun when full makes falling behind reachable
        // with a handful of events.
        connector.streamOptions = {2, false, agent::ConversationEventStream::WhenFull::overrun};
    };
    service = ProjectConversationService::make(holding, provider, attachments);
    const auto turn = startRunning("request-1");
    const auto first = runtime();
    const auto events = service->observeConversationEvents({kServiceProject});

    auto delta = makeEvent(ProjectConversationEventKind::assistantTextDelta, turn.runtimeTurnID);
    delta.itemID = "item-1";
    delta.text = "Half an answer";
    auto tool = makeEvent(ProjectConversationEventKind::toolStarted, turn.runtimeTurnID);
    tool.tool = agent::ProjectConversationToolSummary{};
    tool.tool->id = "tool-1";
    tool.tool->toolName = "mirel.project.inspect";
    tool.tool->startedAt = std::chrono::system_clock::now();
    // Held on the write that stores the tool (the text before it is read by then), whatever
    // earlier write of the turn's start may still come first.
    holding->holdNextWriteWhere([](const ProjectConversationSnapshot& written) {
        return std::any_of(written.tools.begin(), written.tools.end(),
                           [](const auto& stored) { return stored.id == "tool-1"; });
    });
    // These two events fit the buffer of two even if the intake has read neither, so the overrun
    // cannot happen before the hold.
    first->emit(delta);
    first->emit(tool);
    ASSERT_TRUE(holding->waitForStoredEnd());  // the intake is busy storing the tool
    // While the intake is held, two warnings fill the buffer and the third overruns it.
    for (int index = 0; index < 3; ++index) {  // one more than the intake's buffer holds
        first->emit(makeEvent(ProjectConversationEventKind::warning, turn.runtimeTurnID));
    }
    holding->release();

    ASSERT_TRUE(eventually([&] { return stored().turns.back().state == State::disconnected; }));
    EXPECT_TRUE(first->wasShutDown());
    // The turn is stopped by closing the session, not by an interrupt, so no interrupt is counted.
    EXPECT_EQ(first->interruptCount(), 0U);
    ASSERT_TRUE(stored().turns.back().failure);
    EXPECT_EQ(stored().turns.back().failure->message,
              "Mirel fell too far behind the Codex events to follow the turn, so it stopped the "
              "turn.");
    // The item had a delta and no completed message. Its partial text is still stored when the
    // turn is cut off.
    EXPECT_EQ(stored().messages.back().text, "Half an answer");
    EXPECT_FALSE(service->activeTurn(kServiceProject));
    EXPECT_FALSE(service->hasEventPump(kServiceProject));
    bool told = false;
    // The start, the delta, the tool and some warnings may come before the disconnect, so up to
    // eight events are read. Each read must bring one; a stream that fell silent fails the test at
    // once.
    for (int read = 0; read < 8 && !told; ++read) {
        const auto next = drain(*events, 1);
        ASSERT_FALSE(next.empty());
        told = next.front().kind == ProjectConversationEventKind::runtimeDisconnected &&
               next.front().failure &&
               next.front().failure->message == stored().turns.back().failure->message;
    }
    EXPECT_TRUE(told);

    const auto next = service->startConversationTurn(start("request-2"));
    // A different connector shows that the closed session was not used again, and its single start
    // shows that the new message reached it once.
    EXPECT_NE(runtime(), first);
    EXPECT_EQ(runtime()->starts().size(), 1U);
    EXPECT_TRUE(service->hasEventPump(kServiceProject));
    const auto snapshot = stored();
    ASSERT_EQ(snapshot.turns.size(), 2U);
    EXPECT_EQ(snapshot.turns.front().state, State::disconnected);
    EXPECT_EQ(snapshot.turns.back().runtimeTurnID, next.runtimeTurnID);
}

// What meets the session's end after an intake fell behind: the person's Stop at that moment
// returns (no deadlock) and leaves the turn stopped as fallen behind, with no watchdog left; the
// window closing at that moment (the last hold on the service let go while the intake ends the
// turn) frees the service on that thread with the turn stored.
TEST_F(ProjectConversationServiceTest, StopOrCloseAsAnIntakeThatFellBehindEndsTheTurn) {
    // Both rounds force the same overrun and differ in what happens inside the shutdown that
    // follows. They share one store, so each uses its own request IDs.
    for (const bool closesWindow : {false, true}) {
        SCOPED_TRACE(closesWindow ? "window closed" : "Stop pressed");
        const auto holding = std::make_shared<EndHoldingStore>(store);
        service.reset();
        provider = std::make_shared<FakeConnectorProvider>();
        provider->configure = [](testing::FakeRuntimeConnector& connector) {
            connector.streamOptions = {2, false, agent::ConversationEventStream::WhenFull::overrun};
        };
        service = ProjectConversationService::make(holding, provider, attachments);
        const auto turn = startRunning(closesWindow ? "request-close" : "request-stop");
        const auto first = runtime();
        // A weak pointer lets the test see the service freed without keeping it alive itself.
        std::weak_ptr<ProjectConversationService> weak = service;
        std::promise<void> closing;
        std::promise<void> stopped;
        auto stopReturned = stopped.get_future().share();
        std::atomic<bool> shutDown = false;
        first->onShutdown = [&] {
            // The hook may run more than once for a connector. A second `set_value` on the same
            // promise would throw, so later runs return at once.
            if (shutDown.exchange(true)) {
                return;
            }
            if (closesWindow) {
                // This lets go of the fixture's hold from within the service's own shutdown work,
                // on the thread that runs it. `first` keeps the connector alive meanwhile, since
                // the hook being run belongs to it.
                service.reset();
                return;
            }
            closing.set_value();
            // The shutdown is kept open until the Stop on the test's thread has returned. If the
            // cancel waited for the shutdown to finish, the two would block each other; the limit
            // of 10 seconds turns that into a failed check and not a hang.
            EXPECT_EQ(stopReturned.wait_for(10s), std::future_status::ready);
        };
        auto tool = makeEvent(ProjectConversationEventKind::toolStarted, turn.runtimeTurnID);
        tool.tool = agent::ProjectConversationToolSummary{};
        tool.tool->id = "tool-1";
        tool.tool->toolName = "mirel.project.inspect";
        tool.tool->startedAt = std::chrono::system_clock::now();
        holding->holdNextWrite();
        first->emit(tool);
        ASSERT_TRUE(holding->waitForStoredEnd());  // the intake is busy storing the tool
        for (int index = 0; index < 3; ++index) {
            first->emit(makeEvent(ProjectConversationEventKind::warning, turn.runtimeTurnID));
        }
        holding->release();
        if (closesWindow) {
            ASSERT_TRUE(eventually([&] { return weak.expired(); }));
        } else {
            // The Stop is sent once the shutdown has begun, so it falls inside the closing and not
            // before it.
            ASSERT_EQ(closing.get_future().wait_for(10s), std::future_status::ready);
            try {
                // Either outcome is accepted, a result or a failure. What matters is that the call
                // returns and that the turn keeps the reason stored by the intake.
                service->cancelConversationTurn({kServiceProject, "cancel-1", *turn.runtimeTurnID});
            } catch (const ProjectConversationFailure&) {
            }
            stopped.set_value();
            ASSERT_TRUE(eventually([&] { return !service->activeTurn(kServiceProject); }));
            EXPECT_FALSE(service->hasCancellationWatchdog(kServiceProject));
        }
        // Reads the file directly, so it also works in the round where no service is left.
        ASSERT_TRUE(eventually([&] { return stored().turns.back().state == State::disconnected; }));
        ASSERT_TRUE(stored().turns.back().failure);
        EXPECT_EQ(stored().turns.back().failure->message,
                  "Mirel fell too far behind the Codex events to follow the turn, so it stopped "
                  "the turn.");
        // The hook refers to the promises and the flag of this round, which end with it, so it
        // must not stay on a connector that could be shut down later.
        first->onShutdown = nullptr;
        if (!service) {
            rebuild();
        }
        service->startConversationTurn(start(closesWindow ? "next-close" : "next-stop"));
        EXPECT_TRUE(service->activeTurn(kServiceProject));
        // Ends the turn just started, so it does not stay live into the next round.
        service->closeConversationSession({kServiceProject});
    }
}

TEST_F(ProjectConversationServiceTest, ALostEventStreamAndAStaleTurnAreClosedAsDisconnected) {
    startRunning("request-1");
    // Ends the event streams without an end for the turn. The intake cannot learn the outcome any
    // more, so it stores the turn as disconnected.
    runtime()->finishStreams();
    ASSERT_TRUE(eventually([&] { return stored().turns.back().state == State::disconnected; }));
    EXPECT_EQ(stored().turns.back().failure->message,
              "The Codex event connection ended before the turn finished.");

    // A turn left running by an earlier run of the application.
    auto snapshot = stored();
    snapshot.turns.back().state = State::running;
    // The revision just read is passed as the expected one, so the swap is accepted as a normal
    // next write.
    store->compareAndSwap(snapshot, *snapshot.storageRevision);
    rebuild();
    // A new service has no session for this turn, so the running state on disk cannot be true.
    // Loading corrects it to disconnected.
    const auto loaded = service->load(kServiceProject).snapshot;
    EXPECT_EQ(loaded.turns.back().state, State::disconnected);
    EXPECT_EQ(loaded.turns.back().failure->code, Code::runtimeUnavailable);
    // An equal second snapshot shows that the correction was stored the first time and is not made
    // again on each load.
    EXPECT_EQ(service->load(kServiceProject).snapshot, loaded);
}

TEST_F(ProjectConversationServiceTest, ClosingEndsSubscriptionsAndRaisesTheGeneration) {
    // With no session open, closing is not an error; it reports that nothing was closed.
    EXPECT_FALSE(service->closeConversationSession({kServiceProject}).closed);
    service->connectProjectConversation({kServiceProject});
    const auto events = service->observeConversationEvents({kServiceProject});
    EXPECT_TRUE(service->closeConversationSession({kServiceProject}).closed);
    // Called without a stop token, so the stream itself must be finished by the close. One left
    // open would block the test here.
    EXPECT_FALSE(events->next());
    EXPECT_EQ(service->subscriberCount(kServiceProject), 0U);
}

TEST_F(ProjectConversationServiceTest, ClearingEmptiesTheTranscriptOnceAndReplays) {
    const auto turn = startRunning("request-1");
    // The refused clear leaves the transcript alone, so a running turn does not lose the message
    // it answers.
    EXPECT_EQ(failureCode([&] {
                  service->clearConversation({kServiceProject, "clear-1"});
              }),
              Code::conversationBusy);
    runtime()->emit(makeEvent(ProjectConversationEventKind::turnCompleted, turn.runtimeTurnID));
    ASSERT_TRUE(eventually([&] { return !service->activeTurn(kServiceProject); }));
    const auto cleared = service->clearConversation({kServiceProject, "clear-2"});
    EXPECT_TRUE(cleared.changed);
    EXPECT_TRUE(stored().messages.empty());
    rebuild();
    // The receipt outlives the messages it cleared: the new service returns the same result from
    // the store and does not clear a second time.
    EXPECT_EQ(service->clearConversation({kServiceProject, "clear-2"}), cleared);
}

// A session closed between a command's registration and its run drops the command's entry; the
// caller waiting on that command still gets the conversation's answer, and the command can be
// sent again.
TEST_F(ProjectConversationServiceTest, ASessionClosedAsACommandStartsFailsTheCommandClearly) {
    std::atomic<int> closes = 0;
    ProjectConversationService::Options options;
    options.commandRegistered = [&](const std::string& projectID) {
        // The counter records every registration, but only the first one closes the session. The
        // close happens inside the steer call, after its entry exists and before it runs.
        if (closes.fetch_add(1) == 0) {
            service->closeConversationSession({projectID});
        }
    };
    rebuild(options);
    const auto turn = startRunning("request-1");
    const SteerProjectConversationTurnRequest steer{kServiceProject, "steer-1", *turn.runtimeTurnID,
                                                    "Make it blue"};
    EXPECT_EQ(failureCode([&] { service->steerConversationTurn(steer); }), Code::turnNotActive);
    // One registration so far, the steer's: starting the turn did not go through this hook.
    EXPECT_EQ(closes, 1);
    // No entry is left behind. A leftover one would let the repeat below join a command that is no
    // longer going to run.
    EXPECT_EQ(service->commandExecutionCount(), 0U);
    EXPECT_EQ(failureCode([&] { service->steerConversationTurn(steer); }), Code::turnNotActive);
    // The second count shows that the repeat was registered as a new command. It gets
    // `turnNotActive` because the session is still closed, not because an old answer was kept.
    EXPECT_EQ(closes, 2);
}

}  // namespace
}  // namespace mirel::conversation
