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
// Called from caller threads (add, finishAll), event pump and watchdog threads (broadcast) and
// whichever thread ends a stream (its termination handler calls remove). Two locks: the table
// lock guards the subscriber table alone and is never held while a stream is offered an event or
// finished; the delivery lock is held across one broadcast, because a pump whose stream ended and
// a watchdog that expired can broadcast for one project at once, and every subscriber must see
// their events in the same order. Order: delivery, then table (a stream a delivery finishes runs
// its termination handler, which takes the table lock). Nothing else is called under either.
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
