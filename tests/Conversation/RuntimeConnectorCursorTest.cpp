#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "Mirel/Agent/Runtime/ProjectRuntimeConnector.h"

namespace mirel::agent {
namespace {

using namespace std::chrono_literals;

// A runtime host in memory whose project session can start afresh (a new connection, or a
// session replaced behind the application's back): its event numbering then restarts at 1.
class RestartingHost final : public RuntimeHostCommandPerforming {
public:
    MirelRuntimeHostPayload perform(const MirelRuntimeHostCommand& command,
                                    std::stop_token) override {
        std::lock_guard lock(mutex_);
        if (const auto* bootstrap = std::get_if<MirelRuntimeBootstrap>(&command)) {
            return RuntimeConnectResult{bootstrap->projectID, AgentRuntimeID::codex,
                                        kRuntimeProtocolVersion};
        }
        if (const auto* poll = std::get_if<MirelRuntimeEventPoll>(&command)) {
            MirelRuntimeEventBatch batch{poll->projectID, {}, poll->afterSequence};
            for (const auto& event : events_) {
                if (event.sequence > poll->afterSequence) {
                    batch.events.push_back(event);
                }
            }
            if (!events_.empty()) {
                batch.latestSequence =
                    batch.events.empty() ? events_.back().sequence : batch.events.back().sequence;
            }
            return batch;
        }
        return RuntimeAcknowledgement{};
    }
    void invalidate() override {}
    std::uint64_t connectionGeneration() const override {
        std::lock_guard lock(mutex_);
        return connection_;
    }
    void emit(int count, ProjectConversationEventKind kind = ProjectConversationEventKind::warning,
              std::optional<std::string> text = std::nullopt) {
        std::lock_guard lock(mutex_);
        for (int index = 0; index < count; ++index) {
            ProjectConversationEvent event;
            event.id = "event-" + std::to_string(++made_);
            event.sequence = events_.size() + 1;
            event.projectID = "project_cursor";
            event.runtimeTurnID = "turn-1";
            event.itemID = "msg-1";
            event.kind = kind;
            event.text = text;
            events_.push_back(event);
        }
    }
    // A new host session: an empty buffer numbered from 1 again.
    void restartSession(bool newConnection) {
        std::lock_guard lock(mutex_);
        events_.clear();
        if (newConnection) {
            ++connection_;
        }
    }

private:
    mutable std::mutex mutex_;
    std::vector<ProjectConversationEvent> events_;
    std::uint64_t connection_ = 1;
    int made_ = 0;
};

std::vector<std::string> take(ConversationEventStream& stream, std::size_t count) {
    std::vector<std::string> ids;
    std::stop_source stop;
    std::jthread timer([&](std::stop_token done) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, done, 3s, [] { return false; });
        stop.request_stop();
    });
    while (ids.size() < count) {
        const auto event = stream.next(stop.get_token());
        if (!event) {
            break;
        }
        ids.push_back(event->id);
    }
    timer.request_stop();
    return ids;
}

class RuntimeConnectorCursorTest : public ::testing::Test {
protected:
    std::shared_ptr<RestartingHost> host = std::make_shared<RestartingHost>();
    std::shared_ptr<ProjectRuntimeConnector> connector = std::make_shared<ProjectRuntimeConnector>(
        "project_cursor",
        [] {
            MirelRuntimeBootstrap bootstrap;
            bootstrap.projectID = "project_cursor";
            return bootstrap;
        },
        host);
};

TEST_F(RuntimeConnectorCursorTest, AFreshSessionAfterAReconnectIsReadFromItsFirstEvent) {
    const auto stream = connector->eventStream({"project_cursor"});
    connector->connect({"project_cursor"});
    host->emit(5);
    EXPECT_EQ(take(*stream, 5).size(), 5U);
    // The host connection dropped; the next connect reaches a new session numbered from 1.
    host->restartSession(true);
    connector->connect({"project_cursor"});
    host->emit(3);
    EXPECT_EQ(take(*stream, 3), (std::vector<std::string>{"event-6", "event-7", "event-8"}));
    std::this_thread::sleep_for(300ms);
    host->emit(1);
    EXPECT_EQ(take(*stream, 1), (std::vector<std::string>{"event-9"}));  // nothing repeated
}

TEST_F(RuntimeConnectorCursorTest, ANumberingBelowTheCursorRestartsIt) {
    const auto stream = connector->eventStream({"project_cursor"});
    connector->connect({"project_cursor"});
    host->emit(4);
    EXPECT_EQ(take(*stream, 4).size(), 4U);
    // Replaced behind the connector's back, on the same connection.
    host->restartSession(false);
    host->emit(2);
    EXPECT_EQ(take(*stream, 2), (std::vector<std::string>{"event-5", "event-6"}));
}

TEST_F(RuntimeConnectorCursorTest, AReusedSessionKeepsItsCursor) {
    const auto stream = connector->eventStream({"project_cursor"});
    connector->connect({"project_cursor"});
    host->emit(3);
    EXPECT_EQ(take(*stream, 3).size(), 3U);
    connector->connect({"project_cursor"});
    host->emit(1);
    EXPECT_EQ(take(*stream, 1), (std::vector<std::string>{"event-4"}));
    EXPECT_EQ(connector->latestSequence(), 4U);
}

// Every event still in the stream, without waiting: the batches a consumer released now reads.
std::vector<ConversationEventStream::Batch> drain(ConversationEventStream& stream) {
    std::vector<ConversationEventStream::Batch> batches;
    std::stop_source stop;
    stop.request_stop();  // hands over only what is already there
    while (auto batch = stream.nextBatch(stop.get_token())) {
        batches.push_back(std::move(*batch));
    }
    return batches;
}

// A subscriber that takes nothing holds back no other subscriber of the project: the other reads
// every event at once, and the stalled one, once it reads, gets what it missed or, past its
// buffer, a batch marked as overrun (it must reload) followed by the newest events.
TEST_F(RuntimeConnectorCursorTest, AStalledSubscriberFallsBehindAlone) {
    struct Case {
        int events;
        bool overran;
    };
    // A backlog as long as the host keeps, delivered in quick polls, reaches a subscriber that
    // has not read yet whole; only one that falls further behind must reload.
    const int kept = static_cast<int>(ProjectRuntimeConnector::kSubscriberBufferCapacity);
    for (const Case c : {Case{100, false}, Case{1024, false}, Case{kept + 600, true}}) {
        SCOPED_TRACE(c.events);
        host->restartSession(true);
        connector->shutdown();
        const auto stalled = connector->eventStream({"project_cursor"});
        const auto reader = connector->eventStream({"project_cursor"});
        connector->connect({"project_cursor"});
        host->emit(c.events);
        const auto read = take(*reader, c.events);
        ASSERT_EQ(read.size(), static_cast<std::size_t>(c.events));
        const std::string last = read.back();

        const auto batches = drain(*stalled);
        ASSERT_FALSE(batches.empty());
        EXPECT_EQ(batches.front().overran, c.overran);
        std::size_t held = 0;
        for (const auto& batch : batches) {
            held += batch.events.size();
        }
        EXPECT_LE(held, ProjectRuntimeConnector::kSubscriberBufferCapacity);
        if (!c.overran) {
            EXPECT_EQ(held, static_cast<std::size_t>(c.events));  // nothing missed
        }
        EXPECT_EQ(batches.back().events.back().id, last);
        EXPECT_FALSE(stalled->isFinished());  // the stream goes on after the reload
        host->emit(1);
        EXPECT_EQ(take(*stalled, 1).size(), 1U);
        EXPECT_EQ(take(*reader, 1).size(), 1U);
    }
}

// A long streamed answer with a command between its pieces is no burst that overruns a stalled
// subscriber: the deltas of the message take one place per run, so the stalled one, released,
// reads every piece of text and every command event with nothing discarded.
TEST_F(RuntimeConnectorCursorTest, ALongStreamedAnswerDoesNotOverrunAStalledSubscriber) {
    const auto stalled = connector->eventStream({"project_cursor"});
    const auto reader = connector->eventStream({"project_cursor"});
    connector->connect({"project_cursor"});
    constexpr int kRuns = 100;
    constexpr int kDeltasPerRun = 25;
    for (int run = 0; run < kRuns; ++run) {
        host->emit(kDeltasPerRun, ProjectConversationEventKind::assistantTextDelta,
                   std::string(40, 'a'));
        host->emit(1, ProjectConversationEventKind::toolStarted);
        host->emit(1, ProjectConversationEventKind::toolCompleted);
    }
    // The reader's own deltas may merge too: it has read everything once the last event came.
    const std::string last = "event-" + std::to_string(kRuns * (kDeltasPerRun + 2));
    std::vector<std::string> read;
    while (read.empty() || read.back() != last) {
        const auto more = take(*reader, 1);
        ASSERT_EQ(more.size(), 1U);
        read.push_back(more.front());
    }

    std::size_t text = 0;
    std::size_t tools = 0;
    for (const auto& batch : drain(*stalled)) {
        EXPECT_FALSE(batch.overran);
        for (const auto& event : batch.events) {
            if (event.kind == ProjectConversationEventKind::assistantTextDelta) {
                text += event.text->size();
            } else {
                ++tools;
            }
        }
    }
    EXPECT_EQ(text, static_cast<std::size_t>(kRuns * kDeltasPerRun * 40));
    EXPECT_EQ(tools, static_cast<std::size_t>(kRuns * 2));
}

// Subscribers that come and go while the pump offers events neither hold back nor lose an event
// of a subscriber that stays.
TEST_F(RuntimeConnectorCursorTest, SubscribersComingAndGoingDuringDeliveryLoseNoEventOfAnother) {
    const auto reader = connector->eventStream({"project_cursor"});
    connector->connect({"project_cursor"});
    std::jthread churn([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const auto passing = connector->eventStream({"project_cursor"});
            const auto stalled = connector->eventStream({"project_cursor"});
            passing->cancel();
            stalled->finish();
        }
    });
    constexpr int kEvents = 400;
    std::vector<std::string> expected;
    for (int index = 1; index <= kEvents; ++index) {
        host->emit(1);
        expected.push_back("event-" + std::to_string(index));
    }
    EXPECT_EQ(take(*reader, kEvents), expected);
    churn.request_stop();
}

}  // namespace
}  // namespace mirel::agent
