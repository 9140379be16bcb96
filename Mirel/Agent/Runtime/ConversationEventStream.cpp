#include "Mirel/Agent/Runtime/ConversationEventStream.h"

namespace mirel::agent {

ConversationEventStream::ConversationEventStream(std::size_t capacity) : capacity_(capacity) {}

ConversationEventStream::YieldResult ConversationEventStream::yield(
    const ProjectConversationEvent& event, std::chrono::milliseconds waitForRoom) {
    {
        std::unique_lock lock(mutex_);
        if (waitForRoom.count() > 0) {
            condition_.wait_for(lock, waitForRoom, [&] {
                return buffer_.size() < capacity_ || finished_ || cancelled_;
            });
        }
        if (finished_ || cancelled_) {
            return YieldResult::terminated;
        }
        if (buffer_.size() >= capacity_) {
            return YieldResult::dropped;
        }
        buffer_.push_back(event);
    }
    condition_.notify_one();
    return YieldResult::enqueued;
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

std::optional<ProjectConversationEvent> ConversationEventStream::next(std::stop_token stop) {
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
    ProjectConversationEvent event = std::move(buffer_.front());
    buffer_.pop_front();
    condition_.notify_all();  // a producer may be waiting for room
    return event;
}

std::vector<std::string> closedConversationSubscriberIDs(
    const ProjectConversationEvent& event, const ConversationEventSubscribers& subscribers,
    std::chrono::milliseconds waitForRoom) {
    std::vector<std::string> closed;
    for (const auto& [id, stream] : subscribers) {
        switch (stream->yield(event, waitForRoom)) {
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
