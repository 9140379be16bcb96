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
// oldest undelivered events. Thread-safe.
//
// A stream that coalesces text deltas appends a delta to the newest undelivered event when that
// is a delta of the same message (up to kMaximumCoalescedTextBytes of text per event), so a burst
// of streamed text takes a few places whatever its rate. What a full buffer does with a further
// event is the stream's `WhenFull`: refused (the producer then finishes the stream, see
// closedConversationSubscriberIDs), or kept after the undelivered events are discarded, with the
// next batch marked as overrun so the consumer re-reads what it shows from the stored
// conversation and goes on reading the same stream.
class ConversationEventStream {
public:
    enum class YieldResult { enqueued, dropped, terminated };
    enum class WhenFull { refuse, overrun };
    struct Options {
        std::size_t capacity = 512;
        bool coalescesTextDeltas = false;
        WhenFull whenFull = WhenFull::refuse;
    };
    static constexpr std::size_t kMaximumCoalescedTextBytes = 65536;

    explicit ConversationEventStream(std::size_t capacity = 512);
    explicit ConversationEventStream(Options options);

    // Producer side. With `waitForRoom`, a full buffer is waited on for that long, or until
    // `stop` is requested (the producer is slowed to its consumer's pace), before the buffer's
    // rule applies.
    YieldResult yield(const ProjectConversationEvent& event,
                      std::chrono::milliseconds waitForRoom = std::chrono::milliseconds(0),
                      std::stop_token stop = {});
    void finish();

    // Consumer side: the next event, or nothing once the stream has finished and is drained, or
    // when `stop` is requested. `cancel` says the consumer stopped listening.
    std::optional<ProjectConversationEvent> next(std::stop_token stop = {});
    // Every undelivered event at once (waiting for the first), and whether events were discarded
    // since the last batch; nothing as for `next`.
    struct Batch {
        std::vector<ProjectConversationEvent> events;
        bool overran = false;
    };
    std::optional<Batch> nextBatch(std::stop_token stop = {});
    void cancel();
    bool isFinished() const;

    // Runs once when the stream finishes or its consumer cancels (on the thread that did it).
    void setOnTermination(std::function<void()> handler);

private:
    void terminate(std::unique_lock<std::mutex>& lock);
    bool canCoalesceLocked(const ProjectConversationEvent& event) const;
    bool coalescesLocked(const ProjectConversationEvent& event);
    YieldResult placeLocked(const ProjectConversationEvent& event);
    template <typename Take>
    auto takeWhenReady(const std::stop_token& stop, Take take) -> std::optional<decltype(take())>;

    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<ProjectConversationEvent> buffer_;
    bool overran_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
    bool terminationRan_ = false;
    std::function<void()> onTermination_;
};

using ConversationEventSubscribers =
    std::map<std::string, std::shared_ptr<ConversationEventStream>>;

// Offers `event` to every subscriber in map order; a subscriber whose buffer refused it (its
// stream is finished then), whose consumer is gone, or any other outcome than enqueued is
// reported. With `waitForRoom`, subscribers with a full buffer are waited on first, all of them
// together for that long at most (or until `stop` is requested): several stuck subscribers cost
// one wait.
std::vector<std::string> closedConversationSubscriberIDs(
    const ProjectConversationEvent& event, const ConversationEventSubscribers& subscribers,
    std::chrono::milliseconds waitForRoom = std::chrono::milliseconds(0),
    std::stop_token stop = {});

}  // namespace mirel::agent
