#pragma once

#include <optional>
#include <string>

namespace mirel::supportchat {

// One reply notification: posted with the kind "support_reply", and a click on it leads to the
// support page. `notificationID` is the caller's identifier ("support-reply-<message id>").
struct SupportReplyNotification {
    std::string notificationID;
    std::string title;
    std::string body;

    friend bool operator==(const SupportReplyNotification&,
                           const SupportReplyNotification&) = default;
};

// What the reply tracker needs of the application's notification coordinator. Main thread only;
// a notification that cannot be posted is dropped by the coordinator, never queued or retried.
class SupportReplyNotificationPosting {
public:
    virtual ~SupportReplyNotificationPosting() = default;
    // The signed-in account changed (none: signed out).
    virtual void synchronize(const std::optional<std::string>& accountID) = 0;
    // The first successful load for the account happened: notifications now have a context.
    virtual void notificationContextDidBecomeAvailable() = 0;
    virtual void schedule(const SupportReplyNotification& notification) = 0;
};

}  // namespace mirel::supportchat
