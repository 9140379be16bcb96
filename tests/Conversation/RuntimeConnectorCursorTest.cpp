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

}  // namespace
}  // namespace mirel::agent
