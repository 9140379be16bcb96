#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::supportchat {

using SupportTime = std::chrono::system_clock::time_point;

// Who wrote a support message; the raw values are compared exactly.
enum class SupportSender { user, staff, system };
std::string_view toString(SupportSender sender);
std::optional<SupportSender> supportSenderFromString(std::string_view text);

// One file attached to a message, or the result of an image upload.
struct SupportAttachment {
    std::string id;
    std::optional<std::string> clientAttachmentID;
    std::string kind;  // "SCREENSHOT", "LOG" or "DUMP"
    std::string originalName;
    std::string contentType;
    std::int64_t size = 0;
    std::string state;  // "PENDING", "READY", "BOUND", "EXPIRED", "PURGED"
    std::optional<SupportTime> retentionUntil;

    friend bool operator==(const SupportAttachment&, const SupportAttachment&) = default;
    static SupportAttachment fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

// One delivered message; a larger identifier is a later message.
struct SupportMessage {
    std::int64_t id = 0;
    std::optional<std::string> clientMessageID;
    SupportSender sender = SupportSender::user;
    std::string kind;
    std::string text;
    std::optional<std::int64_t> replyToMessageID;
    std::vector<SupportAttachment> attachments;
    SupportTime createdAt;
    bool isReadByRecipient = false;

    friend bool operator==(const SupportMessage&, const SupportMessage&) = default;
    static SupportMessage fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

// The summary of the user's one support conversation.
struct SupportConversation {
    std::int64_t id = 0;
    std::string productCode;
    std::optional<std::int64_t> lastMessageID;
    std::optional<SupportTime> lastMessageAt;
    bool awaitingReply = false;
    std::int64_t unreadCount = 0;
    SupportTime createdAt;

    friend bool operator==(const SupportConversation&, const SupportConversation&) = default;
    static SupportConversation fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

// One page of messages in the service's order.
struct SupportMessagePage {
    std::vector<SupportMessage> messages;
    bool hasMore = false;
    std::optional<std::int64_t> nextBeforeID;
    std::optional<std::int64_t> nextAfterID;

    friend bool operator==(const SupportMessagePage&, const SupportMessagePage&) = default;
    static SupportMessagePage fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

// An image the user attaches to a message.
struct SupportImageUpload {
    std::string data;
    std::string fileName;
    std::string contentType;  // "image/png", "image/jpeg" or "image/webp"

    friend bool operator==(const SupportImageUpload&, const SupportImageUpload&) = default;
};

struct SendSupportChatMessageRequest {
    std::string text;
    std::optional<SupportImageUpload> image;
    std::string clientMessageID;
    std::optional<std::string> clientAttachmentID;

    friend bool operator==(const SendSupportChatMessageRequest&,
                           const SendSupportChatMessageRequest&) = default;
};

struct SendSupportChatMessageResult {
    SupportMessage message;
    friend bool operator==(const SendSupportChatMessageResult&,
                           const SendSupportChatMessageResult&) = default;
};

struct UploadSupportImageRequest {
    SupportImageUpload image;
    std::string sha256;
    std::string clientAttachmentID;
    friend bool operator==(const UploadSupportImageRequest&,
                           const UploadSupportImageRequest&) = default;
};

struct LoadSupportConversationRequest {
    friend bool operator==(const LoadSupportConversationRequest&,
                           const LoadSupportConversationRequest&) = default;
};

struct LoadSupportMessagesRequest {
    std::optional<std::int64_t> beforeID;
    std::optional<std::int64_t> afterID;
    int limit = 50;
    friend bool operator==(const LoadSupportMessagesRequest&,
                           const LoadSupportMessagesRequest&) = default;
};

struct SendSupportMessageRequest {
    std::string text;
    std::string clientMessageID;
    std::vector<std::string> attachmentIDs;
    friend bool operator==(const SendSupportMessageRequest&,
                           const SendSupportMessageRequest&) = default;
};

struct MarkSupportReadRequest {
    std::int64_t lastReadMessageID = 0;
    friend bool operator==(const MarkSupportReadRequest&, const MarkSupportReadRequest&) = default;
};

// The product every support conversation of this application belongs to.
inline constexpr std::string_view kSupportProductCode = "mirel";
// Largest text of one message, in user-perceived characters.
inline constexpr std::size_t kSupportMessageTextLimit = 5000;
// Largest image the support chat sends.
inline constexpr std::size_t kSupportImageByteLimit = 5'242'880;

}  // namespace mirel::supportchat
