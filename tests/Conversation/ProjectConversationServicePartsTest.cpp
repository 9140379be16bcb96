#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "Conversation/ConversationFailureCode.h"
#include "FakeRuntimeConnector.h"
#include "Mirel/Conversation/Service/ProjectConversationCancellationWatchdogs.h"
#include "Mirel/Conversation/Service/ProjectConversationCommandLedger.h"
#include "Mirel/Conversation/Service/ProjectConversationEventPumps.h"

namespace mirel::conversation {
namespace {

using namespace std::chrono_literals;
using agent::ConversationEventStream;
using agent::ProjectConversationEventKind;
using Code = ProjectConversationFailure::Code;
using testing::failureCode;
const std::string kPartsProject = "project_parts";

// A pump of a closed session's generation that was installed late gives way to the next session's
// pump; a second pump of the same generation is refused and its stream cancelled.
TEST(ProjectConversationEventPumpsTest, OnlyTheLatestGenerationKeepsAPump) {
    ProjectConversationEventPumps pumps;
    std::promise<agent::ProjectConversationEvent> received;
    const auto first = std::make_shared<ConversationEventStream>();
    const auto twin = std::make_shared<ConversationEventStream>();
    const auto next = std::make_shared<ConversationEventStream>();
    const auto ignore = [](const std::vector<agent::ProjectConversationEvent>&) {};
    EXPECT_TRUE(pumps.start(kPartsProject, 1, first, ignore, [](bool) {}));
    EXPECT_FALSE(pumps.start(kPartsProject, 1, twin, ignore, [](bool) {}));
    EXPECT_TRUE(twin->isFinished());
    EXPECT_TRUE(pumps.runs(kPartsProject, 1));
    EXPECT_FALSE(pumps.runs(kPartsProject, 2));

    EXPECT_TRUE(pumps.start(
        kPartsProject, 2, next,
        [&](const std::vector<agent::ProjectConversationEvent>& events) {
            received.set_value(events.front());
        },
        [](bool) {}));
    EXPECT_TRUE(first->isFinished());
    next->yield(testing::makeEvent(ProjectConversationEventKind::warning));
    auto delivered = received.get_future();
    ASSERT_EQ(delivered.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(delivered.get().kind, ProjectConversationEventKind::warning);

    pumps.stop(kPartsProject, 1);  // not the running generation
    EXPECT_TRUE(pumps.has(kPartsProject));
    pumps.stop(kPartsProject, 2);
    EXPECT_FALSE(pumps.has(kPartsProject));
    EXPECT_TRUE(next->isFinished());
}

// A pump whose handler is busy while its stream overruns does not apply what follows the gap as
// if nothing was missed: its stream is cancelled and its end handler is told it fell behind.
TEST(ProjectConversationEventPumpsTest, APumpThatFellBehindEndsInsteadOfSkippingEvents) {
    ProjectConversationEventPumps pumps;
    const auto stream = std::make_shared<ConversationEventStream>(
        ConversationEventStream::Options{2, false, ConversationEventStream::WhenFull::overrun});
    std::promise<void> busy;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<bool> ended;
    std::atomic<int> batches{0};
    std::atomic<std::size_t> applied{0};
    ASSERT_TRUE(pumps.start(
        kPartsProject, 1, stream,
        [&](const std::vector<agent::ProjectConversationEvent>& events) {
            applied += events.size();
            if (batches++ == 0) {
                busy.set_value();
                released.wait();
            }
        },
        [&](bool fellBehind) { ended.set_value(fellBehind); }));
    stream->yield(testing::makeEvent(ProjectConversationEventKind::warning));
    busy.get_future().wait();
    for (int index = 0; index < 3; ++index) {  // one more than the buffer holds
        stream->yield(testing::makeEvent(ProjectConversationEventKind::warning));
    }
    release.set_value();
    auto end = ended.get_future();
    ASSERT_EQ(end.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(end.get());
    EXPECT_EQ(batches.load(), 1);
    EXPECT_EQ(applied.load(), 1U);
    EXPECT_TRUE(stream->isFinished());
    pumps.retire(kPartsProject, 1);
}

agent::ProjectConversationEvent partsDelta(std::string text, std::string item = "msg-1",
                                           std::uint64_t sequence = 0) {
    auto event = testing::makeEvent(ProjectConversationEventKind::assistantTextDelta, "turn-1");
    event.itemID = std::move(item);
    event.text = std::move(text);
    event.sequence = sequence;
    return event;
}

// Deltas of one message join the newest undelivered event, never across another event, another
// message or the size bound; the consumer reads the same text in the same order.
TEST(ConversationEventStreamTest, DeltasOfOneMessageCoalesceInOrder) {
    ConversationEventStream stream({4, true, ConversationEventStream::WhenFull::refuse});
    stream.yield(partsDelta("a", "msg-1", 1));
    stream.yield(partsDelta("b", "msg-1", 2));
    stream.yield(partsDelta("c", "msg-2", 3));
    stream.yield(testing::makeEvent(ProjectConversationEventKind::toolStarted, "turn-1"));
    stream.yield(partsDelta("d", "msg-2", 5));
    // A full buffer still takes a delta that coalesces, and refuses anything else.
    const std::string big(ConversationEventStream::kMaximumCoalescedTextBytes, 'x');
    EXPECT_EQ(stream.yield(partsDelta("e", "msg-2", 6)),
              ConversationEventStream::YieldResult::enqueued);
    EXPECT_EQ(stream.yield(partsDelta(big, "msg-2", 7)),
              ConversationEventStream::YieldResult::dropped);
    const auto batch = stream.nextBatch();
    ASSERT_TRUE(batch);
    EXPECT_FALSE(batch->overran);
    std::vector<std::pair<std::string, std::uint64_t>> seen;
    for (const auto& event : batch->events) {
        seen.emplace_back(event.text.value_or("<no text>"), event.sequence);
    }
    const std::vector<std::pair<std::string, std::uint64_t>> expected{
        {"ab", 2}, {"c", 3}, {"<no text>", 0}, {"de", 6}};
    EXPECT_EQ(seen, expected);

    // A stream that does not coalesce keeps every delta apart.
    ConversationEventStream plain(8);
    plain.yield(partsDelta("a"));
    plain.yield(partsDelta("b"));
    EXPECT_EQ(plain.nextBatch()->events.size(), 2U);
}

// A consumer a whole buffer behind is told so once and keeps its stream; a producer waiting for
// room is woken by the consumer, or refused once its wait is over.
TEST(ConversationEventStreamTest, AFullBufferOverrunsOrWaitsButNeverFinishes) {
    ConversationEventStream panel({2, true, ConversationEventStream::WhenFull::overrun});
    for (const auto kind :
         {ProjectConversationEventKind::toolStarted, ProjectConversationEventKind::toolCompleted,
          ProjectConversationEventKind::turnCompleted}) {
        EXPECT_EQ(panel.yield(testing::makeEvent(kind, "turn-1")),
                  ConversationEventStream::YieldResult::enqueued);
    }
    EXPECT_FALSE(panel.isFinished());
    auto batch = panel.nextBatch();
    ASSERT_TRUE(batch);
    EXPECT_TRUE(batch->overran);
    ASSERT_EQ(batch->events.size(), 1U);
    EXPECT_EQ(batch->events.front().kind, ProjectConversationEventKind::turnCompleted);
    panel.yield(testing::makeEvent(ProjectConversationEventKind::warning));
    batch = panel.nextBatch();
    ASSERT_TRUE(batch);
    EXPECT_FALSE(batch->overran);

    // A producer given a while to wait for room is woken by the consumer; past it, a stream that
    // refuses overflow refuses the event.
    ConversationEventStream paced({1, false, ConversationEventStream::WhenFull::refuse});
    paced.yield(testing::makeEvent(ProjectConversationEventKind::warning));
    std::promise<ConversationEventStream::YieldResult> waited;
    std::jthread producer([&] {
        waited.set_value(
            paced.yield(testing::makeEvent(ProjectConversationEventKind::failed), 20s));
    });
    EXPECT_EQ(paced.next()->kind, ProjectConversationEventKind::warning);
    auto result = waited.get_future();
    ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(result.get(), ConversationEventStream::YieldResult::enqueued);
    EXPECT_EQ(paced.yield(testing::makeEvent(ProjectConversationEventKind::warning), 1ms),
              ConversationEventStream::YieldResult::dropped);
    EXPECT_EQ(paced.next()->kind, ProjectConversationEventKind::failed);
}

// A producer waiting for room whose wait ends (room made) just as its stop is requested returns:
// the stop's wake-up, run on the stopping thread, never waits for a lock the producer holds while
// the producer waits for that wake-up to finish.
TEST(ConversationEventStreamTest, AWaitForRoomEndsWhenRoomAndStopComeTogether) {
    for (int round = 0; round < 5000; ++round) {
        const auto stream = std::make_shared<ConversationEventStream>(
            ConversationEventStream::Options{1, false, ConversationEventStream::WhenFull::refuse});
        stream->yield(testing::makeEvent(ProjectConversationEventKind::warning));
        const auto stop = std::make_shared<std::stop_source>();
        const auto begun = std::make_shared<std::atomic<int>>(0);
        const auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        const auto together = [begun] {
            begun->fetch_add(1);
            while (begun->load() < 3) {
            }
        };
        // Detached: threads that never return (the producer holding the stream's lock) must not
        // hang the test.
        std::thread([stream, stop, done, together] {
            together();
            stream->yield(testing::makeEvent(ProjectConversationEventKind::failed), 20s,
                          stop->get_token());
            done->set_value();
        }).detach();
        std::thread([stop, together] {
            together();
            stop->request_stop();
        }).detach();
        std::thread([stream, together] {
            together();
            stream->next();
        }).detach();
        ASSERT_EQ(finished.wait_for(10s), std::future_status::ready)
            << "the producer never returned, round " << round;
    }
}

TEST(ProjectConversationCancellationWatchdogsTest, AWatchdogIsArmedOncePerTurnAndExpiresOnce) {
    ProjectConversationCancellationWatchdogs waiting(std::chrono::hours(1));
    std::atomic<int> expiries = 0;
    const auto count = [&](const std::string&) { ++expiries; };
    waiting.arm(kPartsProject, {"local-1", "thread-1", "turn-1"}, count);
    waiting.arm(kPartsProject, {"local-1", "thread-1", "turn-1"}, count);
    waiting.arm(kPartsProject, {"local-2", "thread-1", "turn-2"}, count);
    waiting.disarm(kPartsProject, std::string("turn-1"));  // the replaced turn's: no effect
    EXPECT_TRUE(waiting.has(kPartsProject));
    waiting.disarm(kPartsProject, std::string("turn-2"));
    EXPECT_FALSE(waiting.has(kPartsProject));
    waiting.joinRetired();
    EXPECT_EQ(expiries, 0);

    ProjectConversationCancellationWatchdogs expiring(0ms);
    std::promise<std::string> expired;
    expiring.arm(kPartsProject, {"local-1", "thread-1", "turn-1"},
                 [&](const std::string& id) { expired.set_value(id); });
    auto id = expired.get_future();
    ASSERT_EQ(id.wait_for(5s), std::future_status::ready);
    const std::string watchdogID = id.get();
    EXPECT_FALSE(expiring.takeExpired(kPartsProject, "another-watchdog"));
    const auto watched = expiring.takeExpired(kPartsProject, watchdogID);
    ASSERT_TRUE(watched);
    EXPECT_EQ(watched->runtimeTurnID, "turn-1");
    EXPECT_FALSE(expiring.takeExpired(kPartsProject, watchdogID));
    EXPECT_FALSE(expiring.has(kPartsProject));
}

// A repeat of a command that is still running waits for that run's answer; it never runs twice.
TEST(ProjectConversationCommandLedgerTest, ARepeatWaitsForTheRunningCommandsAnswer) {
    ProjectConversationCommandLedger ledger(1, {});
    const ProjectConversationCommandLedger::Key key{
        kPartsProject, ProjectConversationCommandKind::clearConversation, "clear-1"};
    const ClearProjectConversationRequest request{kPartsProject, "clear-1"};
    std::promise<void> release;
    std::promise<void> running;
    std::atomic<int> runs = 0;
    const auto operation = [&](const std::string&) -> ProjectConversationCommandResult {
        ++runs;
        running.set_value();
        release.get_future().wait();
        return ClearProjectConversationResult{kPartsProject, "clear-1", true};
    };
    std::future<ProjectConversationCommandResult> first =
        std::async(std::launch::async, [&] { return ledger.perform(key, request, operation); });
    running.get_future().wait();
    std::future<ProjectConversationCommandResult> repeat =
        std::async(std::launch::async, [&] { return ledger.perform(key, request, operation); });
    release.set_value();
    EXPECT_EQ(first.get(), repeat.get());
    EXPECT_EQ(runs, 1);

    const SteerProjectConversationTurnRequest other{kPartsProject, "clear-1", "turn-1", "x"};
    EXPECT_EQ(failureCode([&] { ledger.perform(key, other, operation); }), Code::requestIDReused);
    EXPECT_EQ(ledger.count(), 1U);
    ledger.forgetProject(kPartsProject);
    EXPECT_EQ(ledger.count(), 0U);
}

}  // namespace
}  // namespace mirel::conversation
