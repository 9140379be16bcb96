/*
 * Gives support chat tests an in-memory service, a notification recorder and builders for sample
 * values. A service call takes the mutex, logs itself, throws the next queued failure if there is
 * one, and otherwise answers from fields the test has set. Logging comes before the throw, so
 * failed calls appear in the log too. Tests read the log through accessors that return copies, and
 * change the fields under the same lock while worker threads may be calling. The recorder has no
 * lock.
 */
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/SupportChat/Models/SupportReplyNotificationPosting.h"
#include "Mirel/SupportChat/Service/SupportChatServicing.h"

namespace mirel::supportchat::testing {

// Counts from one fixed instant, so times are equal on each run: at(5) is second 1,700,000,005.
// The sum is done in int, so with a 32-bit int the offset must not exceed 447,483,647.
inline SupportTime at(int seconds) {
    return SupportTime(std::chrono::seconds(1'700'000'000 + seconds));
}

// The id also sets the creation time, so a higher id is a later message: message(12) is created at
// at(12).
inline SupportMessage message(std::int64_t id, SupportSender sender = SupportSender::staff,
                              std::string text = "hello", bool read = false) {
    SupportMessage result;
    result.id = id;
    result.sender = sender;
    result.kind = "TEXT";
    result.text = std::move(text);
    result.createdAt = at(static_cast<int>(id));
    result.isReadByRecipient = read;
    return result;
}

inline SupportMessagePage pageOf(std::vector<SupportMessage> messages, bool hasMore) {
    SupportMessagePage page;
    page.messages = std::move(messages);
    page.hasMore = hasMore;
    return page;
}

// Created at at(0), so a message built above with a positive id is later than its conversation.
inline SupportConversation conversation(std::optional<std::int64_t> last, std::int64_t unread = 0) {
    SupportConversation result;
    result.id = 7;
    result.productCode = "mirel";
    result.lastMessageID = last;
    result.unreadCount = unread;
    result.createdAt = at(0);
    return result;
}

// An in-memory support service: answers from its fields, records every call, and can fail or
// hold the next calls. Thread-safe (the model calls it from worker threads).
class FakeSupportChatService final : public SupportChatServicing {
public:
    // One shape serves all operations, and the fields an operation doesn't use keep their
    // defaults. Marking message 17 as read logs {"read", {}, {}, 17}, so check the operation
    // before reading the other fields.
    struct Call {
        std::string operation;
        LoadSupportMessagesRequest messages;
        SendSupportMessageRequest send;
        std::int64_t readThrough = 0;
    };

    SupportConversation loadSupportConversation(const LoadSupportConversationRequest&,
                                                std::stop_token) override {
        std::lock_guard lock(mutex);
        calls.push_back({"conversation", {}, {}, 0});
        throwIfFailing();
        return conversationValue;
    }
    SupportMessagePage loadSupportMessages(const LoadSupportMessagesRequest& request,
                                           std::stop_token) override {
        std::lock_guard lock(mutex);
        calls.push_back({"messages", request, {}, 0});
        throwIfFailing();
        // A set pageFor wins over page. It runs with the mutex held, so it must not call
        // operations(), callsOf(), clear() or set(), which lock the same non-recursive mutex.
        if (pageFor) {
            return pageFor(request);
        }
        return page;
    }
    SupportMessage sendSupportMessage(const SendSupportMessageRequest& request,
                                      std::stop_token) override {
        std::lock_guard lock(mutex);
        calls.push_back({"send", {}, request, 0});
        throwIfFailing();
        // The number is taken after the failure check, so a failing send uses none: the first
        // successful send gets 1000, the next 1001.
        SupportMessage sent = message(nextSentID++, SupportSender::user, request.text, false);
        sent.clientMessageID = request.clientMessageID;
        for (const std::string& id : request.attachmentIDs) {
            // Only the id comes from the request; the other values are fixed, with no client
            // attachment id.
            SupportAttachment attachment{id,          std::nullopt, "SCREENSHOT", "a.png",
                                         "image/png", 10,           "BOUND",      std::nullopt};
            sent.attachments.push_back(attachment);
        }
        return sent;
    }
    void markSupportRead(const MarkSupportReadRequest& request, std::stop_token) override {
        std::lock_guard lock(mutex);
        calls.push_back({"read", {}, {}, request.lastReadMessageID});
        throwIfFailing();
    }
    SupportAttachment uploadSupportImage(const UploadSupportImageRequest& request,
                                         std::stop_token) override {
        std::lock_guard lock(mutex);
        calls.push_back({"upload", {}, {}, 0});
        throwIfFailing();
        // A set uploadResult answers each upload until the test changes it. The default echoes the
        // request's name, type and client id, but its size is 10 whatever the image holds.
        return uploadResult.value_or(SupportAttachment{
            "attachment-1", request.clientAttachmentID, "SCREENSHOT", request.image.fileName,
            request.image.contentType, 10, "READY", std::nullopt});
    }

    std::vector<std::string> operations() {
        std::lock_guard lock(mutex);
        std::vector<std::string> result;
        for (const Call& call : calls) {
            result.push_back(call.operation);
        }
        return result;
    }
    std::vector<Call> callsOf(const std::string& operation) {
        std::lock_guard lock(mutex);
        std::vector<Call> result;
        for (const Call& call : calls) {
            if (call.operation == operation) {
                result.push_back(call);
            }
        }
        return result;
    }
    // Empties the log alone: queued failures, prepared answers and nextSentID carry on.
    void clear() {
        std::lock_guard lock(mutex);
        calls.clear();
    }
    // Runs the change under the lock, so a worker thread sees several fields change as one step.
    // The callback must touch the fields directly; calling a method that locks would block on the
    // mutex already held.
    void set(const std::function<void(FakeSupportChatService&)>& change) {
        std::lock_guard lock(mutex);
        change(*this);
    }

    std::mutex mutex;
    std::vector<Call> calls;
    SupportConversation conversationValue = conversation(std::nullopt);
    SupportMessagePage page;
    std::function<SupportMessagePage(const LoadSupportMessagesRequest&)> pageFor;
    std::optional<SupportAttachment> uploadResult;
    std::deque<std::exception_ptr> failures;  // thrown by the next calls, one each
    std::int64_t nextSentID = 1000;

private:
    // The caller must hold the mutex. The failure leaves the queue before it is thrown, so with
    // two queued the next two calls fail, whatever their operation, and the third answers.
    void throwIfFailing() {
        if (!failures.empty()) {
            std::exception_ptr failure = failures.front();
            failures.pop_front();
            std::rethrow_exception(failure);
        }
    }
};

// Records what the tracker asks of the notification coordinator.
class RecordingNotifications final : public SupportReplyNotificationPosting {
public:
    void synchronize(const std::optional<std::string>& accountID) override {
        accounts.push_back(accountID);
    }
    void notificationContextDidBecomeAvailable() override { ++contextAvailable; }
    void schedule(const SupportReplyNotification& notification) override {
        scheduled.push_back(notification);
    }
    // No lock guards these records, so calls and checks must not overlap between threads.
    std::vector<std::optional<std::string>> accounts;
    int contextAvailable = 0;
    std::vector<SupportReplyNotification> scheduled;
};

}  // namespace mirel::supportchat::testing
