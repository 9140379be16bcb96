#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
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
    void emit(int count) {
        std::lock_guard lock(mutex_);
        for (int index = 0; index < count; ++index) {
            ProjectConversationEvent event;
            event.id = "event-" + std::to_string(++made_);
            event.sequence = events_.size() + 1;
            event.projectID = "project_cursor";
            event.kind = ProjectConversationEventKind::warning;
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
    for (const Case c : {Case{100, false}, Case{1300, true}}) {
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
        std::size_t kept = 0;
        for (const auto& batch : batches) {
            kept += batch.events.size();
        }
        EXPECT_LE(kept, 512U);
        if (!c.overran) {
            EXPECT_EQ(kept, static_cast<std::size_t>(c.events));  // nothing missed
        }
        EXPECT_EQ(batches.back().events.back().id, last);
        EXPECT_FALSE(stalled->isFinished());  // the stream goes on after the reload
        host->emit(1);
        EXPECT_EQ(take(*stalled, 1).size(), 1U);
        EXPECT_EQ(take(*reader, 1).size(), 1U);
    }
}

}  // namespace
}  // namespace mirel::agent
