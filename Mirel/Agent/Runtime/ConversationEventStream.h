#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Agent/Runtime/RuntimeContract.h"

namespace mirel::agent {

// A stream of conversation events from one producer to one consumer with a bounded buffer of the
// oldest undelivered events: an event that finds the buffer full is dropped (and the producer
// then finishes the stream, see closedConversationSubscriberIDs). Thread-safe.
class ConversationEventStream {
public:
    enum class YieldResult { enqueued, dropped, terminated };

    explicit ConversationEventStream(std::size_t capacity = 512);

    // Producer side. With `waitForRoom`, a full buffer is waited on for that long (the producer
    // is slowed to its consumer's pace) before the event is dropped.
    YieldResult yield(const ProjectConversationEvent& event,
                      std::chrono::milliseconds waitForRoom = std::chrono::milliseconds(0));
    void finish();

    // Consumer side: the next event, or nothing once the stream has finished and is drained, or
    // when `stop` is requested. `cancel` says the consumer stopped listening.
    std::optional<ProjectConversationEvent> next(std::stop_token stop = {});
    void cancel();
    bool isFinished() const;

    // Runs once when the stream finishes or its consumer cancels (on the thread that did it).
    void setOnTermination(std::function<void()> handler);

private:
    void terminate(std::unique_lock<std::mutex>& lock);

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<ProjectConversationEvent> buffer_;
    bool finished_ = false;
    bool cancelled_ = false;
    bool terminationRan_ = false;
    std::function<void()> onTermination_;
};

using ConversationEventSubscribers =
    std::map<std::string, std::shared_ptr<ConversationEventStream>>;

// Offers `event` to every subscriber in map order; a subscriber whose buffer was full (its stream
// is finished then), whose consumer is gone, or any other outcome than enqueued is reported.
// With `waitForRoom`, a subscriber with a full buffer is waited on that long first.
std::vector<std::string> closedConversationSubscriberIDs(
    const ProjectConversationEvent& event, const ConversationEventSubscribers& subscribers,
    std::chrono::milliseconds waitForRoom = std::chrono::milliseconds(0));

}  // namespace mirel::agent
