#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Mirel/Agent/Runtime/ConversationEventStream.h"

namespace mirel::conversation {

// The panel's subscriptions to each project's conversation events.
//
// Called from caller threads (subscribe, finish), event pump and watchdog threads (broadcast)
// and whichever thread ends a stream (its termination removes it). Two locks: the delivery lock
// keeps broadcasts one at a time, so every subscriber sees events in the order they were
// broadcast; the table lock guards the subscriber table alone and is never held while a stream
// is offered an event or finished. Order: delivery, then table (a stream that a delivery
// finishes removes itself, taking the table lock). Nothing outside this part is called.
class ProjectConversationSubscribers {
public:
    ProjectConversationSubscribers() = default;
    ProjectConversationSubscribers(const ProjectConversationSubscribers&) = delete;
    ProjectConversationSubscribers& operator=(const ProjectConversationSubscribers&) = delete;

    void add(const std::string& projectID, const std::string& id,
             std::shared_ptr<agent::ConversationEventStream> stream);
    void remove(const std::string& projectID, const std::string& id);
    // Offers the event to its project's subscribers; those whose buffer was full or whose
    // consumer is gone are finished and dropped.
    void broadcast(const agent::ProjectConversationEvent& event);
    // Finishes and drops every subscriber of the project.
    void finishAll(const std::string& projectID);
    std::size_t count(const std::string& projectID) const;

private:
    std::mutex deliveryMutex_;
    mutable std::mutex mutex_;
    std::map<std::string, agent::ConversationEventSubscribers> subscribers_;
};

}  // namespace mirel::conversation
