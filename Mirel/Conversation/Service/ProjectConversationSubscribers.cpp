/*
 * Keeps a table from project to subscriber id to stream, and delivers each event over a copy of
 * the project's entry, so other threads can add or remove subscribers meanwhile. A project's entry
 * goes away with its last subscriber.
 */
#include "Mirel/Conversation/Service/ProjectConversationSubscribers.h"

namespace mirel::conversation {

void ProjectConversationSubscribers::add(const std::string& projectID, const std::string& id,
                                         std::shared_ptr<agent::ConversationEventStream> stream) {
    std::lock_guard lock(mutex_);
    // An id already present has its stream replaced here, without a call to finish() on the
    // earlier one.
    subscribers_[projectID][id] = std::move(stream);
}

void ProjectConversationSubscribers::remove(const std::string& projectID, const std::string& id) {
    std::lock_guard lock(mutex_);
    const auto found = subscribers_.find(projectID);
    if (found == subscribers_.end()) {
        return;
    }
    found->second.erase(id);
    if (found->second.empty()) {
        subscribers_.erase(found);
    }
}

void ProjectConversationSubscribers::broadcast(const agent::ProjectConversationEvent& event) {
    std::lock_guard delivery(deliveryMutex_);
    agent::ConversationEventSubscribers current;
    {
        std::lock_guard lock(mutex_);
        const auto found = subscribers_.find(event.projectID);
        if (found == subscribers_.end()) {
            return;
        }
        // The copy shares ownership of the streams, so one that is removed from the table during
        // delivery stays alive until the broadcast is done.
        current = found->second;
    }
    for (const auto& id : agent::closedConversationSubscriberIDs(event, current)) {
        remove(event.projectID, id);
    }
}

void ProjectConversationSubscribers::finishAll(const std::string& projectID) {
    agent::ConversationEventSubscribers finished;
    {
        std::lock_guard lock(mutex_);
        const auto found = subscribers_.find(projectID);
        if (found == subscribers_.end()) {
            return;
        }
        finished = std::move(found->second);
        // Erased before finish() runs, so a termination handler that calls remove finds no entry
        // and returns.
        subscribers_.erase(found);
    }
    for (const auto& [id, stream] : finished) {
        stream->finish();
    }
}

std::size_t ProjectConversationSubscribers::count(const std::string& projectID) const {
    std::lock_guard lock(mutex_);
    const auto found = subscribers_.find(projectID);
    return found == subscribers_.end() ? 0 : found->second.size();
}

}  // namespace mirel::conversation
