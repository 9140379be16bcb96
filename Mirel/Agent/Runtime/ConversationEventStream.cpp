#include "Mirel/Agent/Runtime/ConversationEventStream.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

namespace mirel::agent {

ConversationEventStream::ConversationEventStream(std::size_t capacity)
    : ConversationEventStream(Options{capacity, false, WhenFull::refuse}) {}

ConversationEventStream::ConversationEventStream(Options options) : options_(options) {}

// A delta joins the newest undelivered event when that is a delta of the same message: the
// consumer sees the same text in fewer pieces, and the order of events is kept.
bool ConversationEventStream::canCoalesceLocked(const ProjectConversationEvent& event) const {
    if (!options_.coalescesTextDeltas || buffer_.empty() ||
        event.kind != ProjectConversationEventKind::assistantTextDelta || !event.text) {
        return false;
    }
    const ProjectConversationEvent& newest = buffer_.back();
    return newest.kind == ProjectConversationEventKind::assistantTextDelta && newest.text &&
           newest.projectID == event.projectID && newest.runtimeThreadID == event.runtimeThreadID &&
           newest.runtimeTurnID == event.runtimeTurnID && newest.itemID == event.itemID &&
           newest.text->size() + event.text->size() <= kMaximumCoalescedTextBytes;
}

bool ConversationEventStream::coalescesLocked(const ProjectConversationEvent& event) {
    if (!canCoalesceLocked(event)) {
        return false;
    }
    ProjectConversationEvent& newest = buffer_.back();
    *newest.text += *event.text;
    newest.sequence = std::max(newest.sequence, event.sequence);
    return true;
}

ConversationEventStream::YieldResult ConversationEventStream::placeLocked(
    const ProjectConversationEvent& event) {
    if (finished_ || cancelled_) {
        return YieldResult::terminated;
    }
    if (coalescesLocked(event)) {
        return YieldResult::enqueued;
    }
    if (buffer_.size() >= options_.capacity) {
        if (options_.whenFull == WhenFull::refuse) {
            return YieldResult::dropped;
        }
        // The consumer fell a whole buffer behind: what it missed is in the stored conversation.
        buffer_.clear();
        overran_ = true;
    }
    buffer_.push_back(event);
    return YieldResult::enqueued;
}

ConversationEventStream::YieldResult ConversationEventStream::yield(
    const ProjectConversationEvent& event, std::chrono::milliseconds waitForRoom,
    std::stop_token stop) {
    YieldResult result = YieldResult::enqueued;
    const bool waits = waitForRoom.count() > 0 && !stop.stop_requested();
    const auto notify = [this] {
        std::lock_guard guard(mutex_);
        condition_.notify_all();
    };
    // Registered before the lock is taken and ended after it is let go: a stop already requested
    // runs the callback at once, and the callback of a stop requested meanwhile (which takes the
    // lock) is never waited for while the lock is held.
    std::optional<std::stop_callback<decltype(notify)>> wake;
    if (waits) {
        wake.emplace(stop, notify);
    }
    {
        std::unique_lock lock(mutex_);
        if (waits) {
            condition_.wait_for(lock, waitForRoom, [&] {
                return buffer_.size() < options_.capacity || finished_ || cancelled_ ||
                       stop.stop_requested() || canCoalesceLocked(event);
            });
        }
        result = placeLocked(event);
    }
    if (result == YieldResult::enqueued) {
        condition_.notify_all();
    }
    return result;
}

void ConversationEventStream::terminate(std::unique_lock<std::mutex>& lock) {
    if (terminationRan_) {
        return;
    }
    terminationRan_ = true;
    auto handler = std::move(onTermination_);
    lock.unlock();
    condition_.notify_all();
    if (handler) {
        handler();
    }
    lock.lock();
}

void ConversationEventStream::finish() {
    std::unique_lock lock(mutex_);
    if (finished_) {
        return;
    }
    finished_ = true;
    terminate(lock);
}

void ConversationEventStream::cancel() {
    std::unique_lock lock(mutex_);
    cancelled_ = true;
    buffer_.clear();
    terminate(lock);
}

bool ConversationEventStream::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_ || cancelled_;
}

void ConversationEventStream::setOnTermination(std::function<void()> handler) {
    std::unique_lock lock(mutex_);
    if (terminationRan_) {
        lock.unlock();
        if (handler) {
            handler();
        }
        return;
    }
    onTermination_ = std::move(handler);
}

// Waits for an undelivered event (or the stream's end, or `stop`) and hands the locked buffer to
// `take`; nothing once the stream is drained and finished, cancelled, or stopped.
template <typename Take>
auto ConversationEventStream::takeWhenReady(const std::stop_token& stop, Take take)
    -> std::optional<decltype(take())> {
    // Registered before the lock is taken: a stop already requested runs the callback at once,
    // which takes the lock itself.
    std::stop_callback wake(stop, [this] {
        std::lock_guard guard(mutex_);
        condition_.notify_all();
    });
    std::unique_lock lock(mutex_);
    condition_.wait(
        lock, [&] { return !buffer_.empty() || finished_ || cancelled_ || stop.stop_requested(); });
    if (buffer_.empty() || cancelled_) {
        return std::nullopt;
    }
    auto taken = take();
    condition_.notify_all();  // a producer may be waiting for room
    return taken;
}

std::optional<ProjectConversationEvent> ConversationEventStream::next(std::stop_token stop) {
    return takeWhenReady(stop, [this] {
        ProjectConversationEvent event = std::move(buffer_.front());
        buffer_.pop_front();
        return event;
    });
}

std::optional<ConversationEventStream::Batch> ConversationEventStream::nextBatch(
    std::stop_token stop) {
    return takeWhenReady(stop, [this] {
        Batch batch;
        batch.events.assign(std::make_move_iterator(buffer_.begin()),
                            std::make_move_iterator(buffer_.end()));
        buffer_.clear();
        batch.overran = std::exchange(overran_, false);
        return batch;
    });
}

std::vector<std::string> closedConversationSubscriberIDs(
    const ProjectConversationEvent& event, const ConversationEventSubscribers& subscribers,
    std::chrono::milliseconds waitForRoom, std::stop_token stop) {
    std::vector<std::string> closed;
    const auto deadline = std::chrono::steady_clock::now() + waitForRoom;
    for (const auto& [id, stream] : subscribers) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        switch (stream->yield(event, std::max(left, std::chrono::milliseconds(0)), stop)) {
            case ConversationEventStream::YieldResult::enqueued:
                break;
            case ConversationEventStream::YieldResult::dropped:
                stream->finish();
                closed.push_back(id);
                break;
            case ConversationEventStream::YieldResult::terminated:
                closed.push_back(id);
                break;
        }
    }
    return closed;
}

}  // namespace mirel::agent
