/*
 * Compares pages of support messages with the identifiers already seen for an account and
 * schedules notifications for new staff replies. With the page open, one call to
 * processVisibleUpdate does the whole job; otherwise refreshPlan copies the state, fetch loads
 * from that copy without touching members, and applyRefresh merges the result. Both paths select
 * replies before recording the page as seen, and announce the notification context before
 * scheduling.
 */
#include "Mirel/SupportChat/Models/DashboardSupportNotificationTracker.h"

#include <QString>
#include <QTextBoundaryFinder>

#include "Mirel/Support/UnicodeText.h"
#include "Mirel/SupportChat/Models/SupportReplyNotificationPosting.h"
#include "Mirel/SupportChat/Service/SupportChatUseCases.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::supportchat {
namespace {

constexpr int kTrackerPageLimit = 100;
constexpr qsizetype kBodyCharacterLimit = 4000;

// The first `limit` user-perceived characters of `text`.
std::string prefixCharacters(const std::string& text, qsizetype limit) {
    // Text of exactly `limit` characters also returns here unchanged, so the loop below runs only
    // when something must be cut.
    if (support::graphemeClusterCount(text) <= static_cast<std::size_t>(limit)) {
        return text;
    }
    const QString full = QString::fromStdString(text);
    QString cut;
    qsizetype count = 0;
    // Walks grapheme boundaries with Qt's text boundary finder.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, full);
    qsizetype start = 0;
    // With limit 1 and "e" plus a combining accent followed by "x", the first boundary is 2, so
    // both code units of the accented letter are kept together. A negative position means the end
    // of the text.
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        cut += full.mid(start, next - start);
        start = next;
        ++count;
    }
    return cut.toStdString();
}

}  // namespace

DashboardSupportNotificationTracker::DashboardSupportNotificationTracker(
    SupportReplyNotificationPosting* notifications)
    : notifications_(notifications) {}

void DashboardSupportNotificationTracker::synchronize(const std::optional<std::string>& accountID) {
    // Repeated calls for the same account must keep the baseline; clearing it would make the next
    // page a silent first sight again.
    if (accountID == accountID_) {
        return;
    }
    accountID_ = accountID;
    // An absent set means no baseline yet, which differs from an empty set: with an empty one,
    // every unread staff message would qualify.
    knownMessageIDs_.reset();
    latestMessageID_.reset();
    if (notifications_ != nullptr) {
        notifications_->synchronize(accountID);
    }
}

std::vector<SupportMessage> DashboardSupportNotificationTracker::qualifying(
    const std::vector<SupportMessage>& messages) const {
    std::vector<SupportMessage> result;
    if (!knownMessageIDs_) {
        return result;
    }
    for (const SupportMessage& message : messages) {
        // With 1 and 2 known, a page holding unread staff messages 2 and 4 and the user's own
        // message 3 yields only 4.
        if (message.sender == SupportSender::staff && !message.isReadByRecipient &&
            !knownMessageIDs_->contains(message.id)) {
            result.push_back(message);
        }
    }
    return result;
}

void DashboardSupportNotificationTracker::establishVisibleBaseline(
    const std::vector<SupportMessage>& messages, const SupportConversation& conversation) {
    // Merges with the earlier identifiers instead of replacing them. An empty page still creates a
    // set, so the first staff reply after it can notify.
    std::set<std::int64_t> known = knownMessageIDs_.value_or(std::set<std::int64_t>{});
    for (const SupportMessage& message : messages) {
        known.insert(message.id);
    }
    knownMessageIDs_ = std::move(known);
    // The conversation's own value is preferred because fetch compares against it later. The
    // fallback relies on the page being in ascending order; with neither source the previous value
    // stays.
    if (conversation.lastMessageID) {
        latestMessageID_ = conversation.lastMessageID;
    } else if (!messages.empty()) {
        latestMessageID_ = messages.back().id;
    }
    if (notifications_ != nullptr) {
        notifications_->notificationContextDidBecomeAvailable();
    }
}

void DashboardSupportNotificationTracker::processVisibleUpdate(
    const std::vector<SupportMessage>& messages, const SupportConversation& conversation) {
    // Must run before the baseline absorbs the page, otherwise each message would already count as
    // known.
    const std::vector<SupportMessage> replies = qualifying(messages);
    establishVisibleBaseline(messages, conversation);
    notify(replies);
}

DashboardSupportNotificationTracker::RefreshPlan DashboardSupportNotificationTracker::refreshPlan()
    const {
    return {accountID_, knownMessageIDs_.has_value(), latestMessageID_};
}

DashboardSupportNotificationTracker::RefreshFetch DashboardSupportNotificationTracker::fetch(
    const SupportChatUseCases& useCases, const RefreshPlan& plan, std::stop_token stop) {
    RefreshFetch result{useCases.loadConversation(stop), std::nullopt};
    if (!plan.accountID) {
        return result;
    }
    if (!plan.hasBaseline) {
        // Equal identifiers load no page. With 40 in the plan and 42 in the conversation, 40 is
        // passed as the cursor for the newer messages.
        result.page = useCases.loadMessages(std::nullopt, std::nullopt, kTrackerPageLimit, stop);
    } else if (result.conversation.lastMessageID != plan.latestMessageID) {
        result.page =
            useCases.loadMessages(std::nullopt, plan.latestMessageID, kTrackerPageLimit, stop);
    }
    return result;
}

SupportConversation DashboardSupportNotificationTracker::applyRefresh(const RefreshPlan& plan,
                                                                      const RefreshFetch& fetch) {
    const SupportConversation& conversation = fetch.conversation;
    if (!plan.accountID || plan.accountID != accountID_) {
        return conversation;
    }
    if (!fetch.page) {
        if (knownMessageIDs_ && notifications_ != nullptr) {
            notifications_->notificationContextDidBecomeAvailable();
        }
        return conversation;
    }
    const std::vector<SupportMessage>& messages = fetch.page->messages;
    // The plan may be outdated: switching to another account and back clears the set although the
    // plan had a baseline, and a visible update may have created one since. Either way the page is
    // recorded without notifying.
    if (!plan.hasBaseline || !knownMessageIDs_) {
        establishVisibleBaseline(messages, conversation);
        return conversation;
    }
    // Checks the current set, not the plan, so replies recorded by a visible update during the
    // fetch are not announced twice.
    const std::vector<SupportMessage> replies = qualifying(messages);
    for (const SupportMessage& message : messages) {
        knownMessageIDs_->insert(message.id);
    }
    if (conversation.lastMessageID) {
        latestMessageID_ = conversation.lastMessageID;
    } else if (!messages.empty()) {
        latestMessageID_ = messages.back().id;
    }
    if (notifications_ != nullptr) {
        notifications_->notificationContextDidBecomeAvailable();
    }
    notify(replies);
    return conversation;
}

SupportReplyNotification DashboardSupportNotificationTracker::notification(
    const SupportMessage& message) {
    std::string body = support::trimmingWhitespaceAndNewlines(message.text);
    // A message without visible text, such as one holding only spaces, gets the localized
    // fallback.
    if (body.empty()) {
        body = widgets::localized("supportChat.notification.fallbackBody").toStdString();
    }
    // The identifier depends only on the message: 42 gives "support-reply-42" each time.
    return {"support-reply-" + std::to_string(message.id),
            widgets::localized("supportChat.notification.title").toStdString(),
            prefixCharacters(body, kBodyCharacterLimit)};
}

void DashboardSupportNotificationTracker::notify(const std::vector<SupportMessage>& messages) {
    if (notifications_ == nullptr) {
        return;
    }
    for (const SupportMessage& message : messages) {
        notifications_->schedule(notification(message));
    }
}

}  // namespace mirel::supportchat
