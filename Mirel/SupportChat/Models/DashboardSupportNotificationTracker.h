#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/SupportChat/Models/SupportReplyNotificationPosting.h"
#include "Mirel/SupportChat/Service/SupportChatRecords.h"

namespace mirel::supportchat {

class SupportChatUseCases;

// Decides which support replies deserve a notification. Per account it keeps a baseline (the
// message identifiers already seen and the newest one); a later staff message still unread by
// the user raises one notification. The first sight of a conversation only sets the baseline.
// Main thread only, except `fetch`, which runs the loads of a refresh on a worker thread.
class DashboardSupportNotificationTracker {
public:
    // What a summary refresh needs to know before it loads, captured on the main thread.
    struct RefreshPlan {
        std::optional<std::string> accountID;
        bool hasBaseline = false;
        std::optional<std::int64_t> latestMessageID;
    };
    // What it loaded: the conversation and, when needed, a page of messages.
    struct RefreshFetch {
        SupportConversation conversation;
        std::optional<SupportMessagePage> page;
    };

    // `notifications` may be null (nothing is posted); it must outlive the tracker.
    explicit DashboardSupportNotificationTracker(SupportReplyNotificationPosting* notifications);

    void synchronize(const std::optional<std::string>& accountID);
    // A successful reload or poll of the open page: the page as received and its conversation.
    void processVisibleUpdate(const std::vector<SupportMessage>& messages,
                              const SupportConversation& conversation);

    // The summary refresh of the closed page, in three steps: plan (main thread), fetch (worker;
    // throws the use cases' failures), apply (main thread; returns the conversation and changes
    // nothing when the account changed meanwhile).
    RefreshPlan refreshPlan() const;
    static RefreshFetch fetch(const SupportChatUseCases& useCases, const RefreshPlan& plan,
                              std::stop_token stop);
    SupportConversation applyRefresh(const RefreshPlan& plan, const RefreshFetch& fetch);

    const std::optional<std::string>& accountID() const { return accountID_; }
    const std::optional<std::set<std::int64_t>>& knownMessageIDs() const {
        return knownMessageIDs_;
    }
    std::optional<std::int64_t> latestMessageID() const { return latestMessageID_; }

    // The notification of one reply in the current interface language.
    static SupportReplyNotification notification(const SupportMessage& message);

private:
    std::vector<SupportMessage> qualifying(const std::vector<SupportMessage>& messages) const;
    void establishVisibleBaseline(const std::vector<SupportMessage>& messages,
                                  const SupportConversation& conversation);
    void notify(const std::vector<SupportMessage>& messages);

    SupportReplyNotificationPosting* notifications_;
    std::optional<std::string> accountID_;
    std::optional<std::set<std::int64_t>> knownMessageIDs_;
    std::optional<std::int64_t> latestMessageID_;
};

}  // namespace mirel::supportchat
