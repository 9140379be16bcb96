#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/SupportChat/Service/SupportChatRecords.h"

namespace mirel::supportchat {

// The support service's wire records, read from an envelope's `data`. Decoding throws
// account::MirelWireDecodingFailure for a missing required key, a value of the wrong JSON type or
// an integer that is neither a JSON integer nor a canonical decimal text; the conversions throw
// account::AccountFailure (invalidResponse, or the date failure) when a value breaks a rule.

// A signed 64-bit integer sent as a JSON integer or as its canonical decimal text.
std::int64_t decodeSupportInteger(const scene::JSONValue& value);

struct MirelSupportAttachmentPayload {
    std::string attachmentID;
    std::optional<std::string> clientAttachmentID;
    std::string kind;
    std::string originalName;
    std::string contentType;
    std::int64_t size = 0;
    std::string state;
    std::optional<std::string> retentionUntil;

    static MirelSupportAttachmentPayload fromJSON(const scene::JSONValue& data);
    SupportAttachment attachment() const;
};

struct MirelSupportMessagePayload {
    std::int64_t id = 0;
    std::optional<std::string> clientMessageID;
    std::string senderType;
    std::string type;
    std::optional<std::string> text;
    std::optional<std::int64_t> replyToMessageID;
    std::optional<std::vector<MirelSupportAttachmentPayload>> attachments;
    std::string createdAt;
    std::optional<bool> readByRecipient;

    static MirelSupportMessagePayload fromJSON(const scene::JSONValue& data);
    SupportMessage message() const;
};

struct MirelSupportConversationPayload {
    std::int64_t id = 0;
    std::string productCode;
    std::optional<std::int64_t> lastMessageID;
    std::optional<std::string> lastMessageAt;
    std::optional<bool> awaitingReply;
    std::optional<std::int64_t> unreadCount;
    std::string createdAt;

    static MirelSupportConversationPayload fromJSON(const scene::JSONValue& data);
    SupportConversation conversation() const;
};

struct MirelSupportPagePayload {
    std::vector<MirelSupportMessagePayload> items;
    std::optional<bool> hasMore;
    std::optional<std::int64_t> nextBeforeID;
    std::optional<std::int64_t> nextAfterID;

    static MirelSupportPagePayload fromJSON(const scene::JSONValue& data);
    SupportMessagePage page() const;
};

// The answer of the upload's "init" step.
struct MirelSupportAttachmentInitPayload {
    std::string attachmentID;
    std::string clientAttachmentID;
    std::string state;
    bool uploadRequired = false;
    std::optional<MirelSupportAttachmentPayload> attachment;

    static MirelSupportAttachmentInitPayload fromJSON(const scene::JSONValue& data);
};

// Bodies the client writes.
std::string encodeSupportSendBody(const SendSupportMessageRequest& request);
std::string encodeSupportReadBody(const MarkSupportReadRequest& request);
std::string encodeSupportAttachmentInitBody(const UploadSupportImageRequest& request);
std::string encodeSupportAttachmentCompleteBody(const std::string& sha256);

// A service identifier of an attachment: 8 to 64 characters, each a letter, mark or number or one
// of ".", "_", ":", "-".
bool isValidSupportIdentifier(std::string_view text);

}  // namespace mirel::supportchat
