/*
 * Turns the support service's JSON into the application's support records in two passes, and
 * writes the JSON bodies of the requests. The first pass, each payload's `fromJSON`, checks only
 * that keys are present and have the right JSON type, and keeps dates, kinds and states as raw
 * text. The second pass, the conversion methods, checks ranges and allowed values, normalises
 * letter case and parses dates. The two passes throw different failures, and the page payload
 * relies on that: it catches each kind in its own pass to drop a single bad message, while a
 * failure elsewhere ends the whole decoding.
 */
#include "Mirel/SupportChat/Service/MirelSupportWirePayloads.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <utility>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/UnicodeText.h"
#include "Mirel/SupportChat/Service/SupportChatText.h"

namespace mirel::supportchat {
namespace {

using account::AccountFailure;
using account::MirelWireDecodingFailure;
using scene::JSONObject;
using scene::JSONValue;

// Being `[[noreturn]]`, it lets the value-returning helpers below end in a call to it without a
// return statement. The details passed here name the key or the expected form, not the value
// received.
[[noreturn]] void undecodable(const std::string& detail) {
    throw MirelWireDecodingFailure(detail);
}

// The service's own sentences for an answer that can't be read, as every other account call.
AccountFailure conversionFailure() {
    // Builds the failure without throwing it; the conversion methods write the `throw` themselves.
    return AccountFailure::invalidResponse();
}

// The reference points into `value`, so the JSON value must outlive its use. The payloads copy
// what they need out of it.
const JSONObject& objectOf(const JSONValue& value) {
    if (const JSONObject* object = value.object()) {
        return *object;
    }
    undecodable("not an object");
}

// A present, non-null member; none when missing or null.
const JSONValue* member(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    return value == nullptr || value->isNull() ? nullptr : value;
}

// Because `member` hides nulls, a required key sent as null fails with the same "is missing"
// detail as an absent one.
const JSONValue& required(const JSONObject& object, std::string_view key) {
    if (const JSONValue* value = member(object, key)) {
        return *value;
    }
    undecodable(std::string(key) + " is missing");
}

std::string requiredString(const JSONObject& object, std::string_view key) {
    if (const std::string* text = required(object, key).string()) {
        return *text;
    }
    undecodable(std::string(key) + " is not a string");
}

// Optional covers only absence: a missing or null key gives nullopt, but a present value of
// another type still throws. For "text", null gives no text, while 5 fails the message.
std::optional<std::string> optionalString(const JSONObject& object, std::string_view key) {
    const JSONValue* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const std::string* text = value->string()) {
        return *text;
    }
    undecodable(std::string(key) + " is not a string");
}

std::optional<bool> optionalBool(const JSONObject& object, std::string_view key) {
    const JSONValue* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->isBool()) {
        undecodable(std::string(key) + " is not a Boolean");
    }
    return value->boolean();
}

// A present value goes through `decodeSupportInteger`, so 42 and "42" both give 42, and "042"
// throws.
std::optional<std::int64_t> optionalInteger(const JSONObject& object, std::string_view key) {
    const JSONValue* value = member(object, key);
    return value == nullptr ? std::nullopt : std::optional(decodeSupportInteger(*value));
}

// Canonical decimal text: optional "-", no leading zero (a lone "0" allowed), no "-0".
std::optional<std::int64_t> canonicalDecimal(std::string_view text) {
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) {
        digits.remove_prefix(1);
    }
    // This also refuses a lone "-", whose digits are empty, and a leading "+", which is not a
    // digit.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // "0" passes. "007" fails because more digits follow the zero, and "-0" fails because of its
    // sign.
    if (digits.front() == '0' && (digits.size() > 1 || negative)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    // Parses `text`, not `digits`, so the sign is included: "-12" gives -12. A number that is too
    // large, such as "9223372036854775808", passes the digit checks above and is refused here
    // through `error`.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The lambda takes `unsigned char` because `std::toupper` is undefined for the negative values a
// plain `char` can hold in non-ASCII text.
std::string uppercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Lengths are counted in grapheme clusters, not bytes: an "e" followed by a combining accent is
// three bytes in UTF-8 but one character.
std::size_t characters(std::string_view text) {
    return support::graphemeClusterCount(text);
}

std::string encode(JSONObject object) {
    return scene::LosslessJSONValueCodec::encode(JSONValue(std::move(object)));
}

}  // namespace

// A number with no 64-bit integer value, such as 5.5, and a text that isn't canonical both fall
// through to the throw at the end, as do values of the other JSON types.
std::int64_t decodeSupportInteger(const JSONValue& value) {
    if (value.isNumeric()) {
        // Integral numbers written with a fraction or exponent (5.0, 1e2) are accepted too.
        if (std::optional<std::int64_t> integer = value.int64Value()) {
            return *integer;
        }
    } else if (const std::string* text = value.string()) {
        if (std::optional<std::int64_t> integer = canonicalDecimal(*text)) {
            return *integer;
        }
    }
    undecodable("Expected a signed 64-bit integer or decimal string.");
}

// Both ends of the length range are included: "shot:001" has 8 characters and passes, while
// "shot:01" has 7 and fails.
bool isValidSupportIdentifier(std::string_view text) {
    const std::size_t count = characters(text);
    return count >= 8 && count <= 64 && support::consistsOfAlphanumericsOr(text, "._:-");
}

// Checks shape only. An unknown kind or a negative size decodes here and is refused later by
// `attachment()`.
MirelSupportAttachmentPayload MirelSupportAttachmentPayload::fromJSON(const JSONValue& data) {
    const JSONObject& object = objectOf(data);
    MirelSupportAttachmentPayload payload;
    payload.attachmentID = requiredString(object, "attachmentId");
    payload.clientAttachmentID = optionalString(object, "clientAttachmentId");
    payload.kind = requiredString(object, "kind");
    payload.originalName = requiredString(object, "originalName");
    payload.contentType = requiredString(object, "contentType");
    payload.size = decodeSupportInteger(required(object, "size"));
    payload.state = requiredString(object, "state");
    payload.retentionUntil = optionalString(object, "retentionUntil");
    return payload;
}

// Kind and state are accepted in either letter case and stored in upper case, and the content type
// is stored in lower case, so "screenshot" and "Image/PNG" become "SCREENSHOT" and "image/png".
// Identifiers and the original name are kept as received.
SupportAttachment MirelSupportAttachmentPayload::attachment() const {
    if (!isValidSupportIdentifier(attachmentID) ||
        (clientAttachmentID && !isValidSupportIdentifier(*clientAttachmentID))) {
        throw conversionFailure();
    }
    const std::string upperKind = uppercased(kind);
    // The list is closed: another kind fails the attachment, and with it the message that holds
    // it. The state check below works the same way.
    if (upperKind != "SCREENSHOT" && upperKind != "LOG" && upperKind != "DUMP") {
        throw conversionFailure();
    }
    const std::size_t nameLength = characters(originalName);
    const std::string lowerType = asciiLowercased(contentType);
    const std::size_t typeLength = characters(lowerType);
    // The limits themselves are allowed. The largest size is ten times `kSupportImageByteLimit`,
    // so attachments bigger than the images this application sends can still be received; an empty
    // file is refused.
    if (nameLength < 1 || nameLength > 255 || typeLength < 1 || typeLength > 128 || size < 1 ||
        size > 52'428'800) {
        throw conversionFailure();
    }
    const std::string upperState = uppercased(state);
    if (upperState != "PENDING" && upperState != "READY" && upperState != "BOUND" &&
        upperState != "EXPIRED" && upperState != "PURGED") {
        throw conversionFailure();
    }
    std::optional<SupportTime> retention;
    // No retention text means no date, but a text that can't be parsed throws and fails the
    // attachment.
    if (retentionUntil) {
        retention = account::parseServerDate(*retentionUntil);
    }
    // The values are matched to the fields of `SupportAttachment` by position. Several neighbours
    // are strings, so swapping two of them would still compile; keep this order in step with the
    // struct.
    return {attachmentID, clientAttachmentID, upperKind, originalName, lowerType,
            size,         upperState,         retention};
}

MirelSupportMessagePayload MirelSupportMessagePayload::fromJSON(const JSONValue& data) {
    const JSONObject& object = objectOf(data);
    MirelSupportMessagePayload payload;
    payload.id = decodeSupportInteger(required(object, "id"));
    payload.clientMessageID = optionalString(object, "clientMessageId");
    payload.senderType = requiredString(object, "senderType");
    payload.type = requiredString(object, "type");
    payload.text = optionalString(object, "text");
    payload.replyToMessageID = optionalInteger(object, "replyToMessageId");
    // A missing or null list leaves the optional unset and an empty array sets it to an empty
    // vector; `message()` turns both into an empty list. One malformed attachment throws out of
    // this loop and fails the whole message.
    if (const JSONValue* list = member(object, "attachments")) {
        const scene::JSONArray* items = list->array();
        if (items == nullptr) {
            undecodable("attachments is not an array");
        }
        payload.attachments.emplace();
        for (const JSONValue& item : *items) {
            payload.attachments->push_back(MirelSupportAttachmentPayload::fromJSON(item));
        }
    }
    payload.createdAt = requiredString(object, "createdAt");
    payload.readByRecipient = optionalBool(object, "readByRecipient");
    return payload;
}

SupportMessage MirelSupportMessagePayload::message() const {
    if (id < 1) {
        throw conversionFailure();
    }
    // The sender table is compared exactly, so the text is upper-cased first: "staff" becomes
    // "STAFF" and matches. A sender outside the table fails the message.
    const std::optional<SupportSender> sender = supportSenderFromString(uppercased(senderType));
    if (!sender) {
        throw conversionFailure();
    }
    // Unlike the sender, the type isn't compared with a list. One of 1 to 24 characters passes and
    // is stored in upper case, so code that reads `kind` can meet values it doesn't know.
    const std::size_t typeLength = characters(type);
    if (typeLength < 1 || typeLength > 24) {
        throw conversionFailure();
    }
    SupportMessage result;
    result.id = id;
    result.clientMessageID = clientMessageID;
    result.sender = *sender;
    result.kind = uppercased(type);
    // A missing text becomes an empty one, which is valid. The byte limit is tested first, so a
    // text above 80,000 bytes (5000 * 16) is refused without counting its characters.
    result.text = text.value_or(std::string());
    // At most 16 bytes a character too: combining marks make a character arbitrarily long.
    if (result.text.size() > kSupportMessageTextLimit * 16 ||
        characters(result.text) > kSupportMessageTextLimit) {
        throw conversionFailure();
    }
    result.replyToMessageID = replyToMessageID;
    if (attachments) {
        // An attachment that breaks a rule throws out of the message, so a message isn't returned
        // with only part of its attachments.
        for (const MirelSupportAttachmentPayload& attachment : *attachments) {
            result.attachments.push_back(attachment.attachment());
        }
    }
    result.createdAt = account::parseServerDate(createdAt);
    result.isReadByRecipient = readByRecipient.value_or(false);
    return result;
}

MirelSupportConversationPayload MirelSupportConversationPayload::fromJSON(const JSONValue& data) {
    const JSONObject& object = objectOf(data);
    MirelSupportConversationPayload payload;
    payload.id = decodeSupportInteger(required(object, "id"));
    payload.productCode = requiredString(object, "productCode");
    payload.lastMessageID = optionalInteger(object, "lastMessageId");
    payload.lastMessageAt = optionalString(object, "lastMessageAt");
    payload.awaitingReply = optionalBool(object, "awaitingReply");
    payload.unreadCount = optionalInteger(object, "unreadCount");
    payload.createdAt = requiredString(object, "createdAt");
    return payload;
}

SupportConversation MirelSupportConversationPayload::conversation() const {
    // The product code is compared without regard to ASCII case; a conversation of another product
    // is treated as an invalid answer.
    if (id < 1 || asciiLowercased(productCode) != kSupportProductCode) {
        throw conversionFailure();
    }
    // A missing count reads as 0, while a negative one is refused rather than clamped.
    const std::int64_t unread = unreadCount.value_or(0);
    if (unread < 0) {
        throw conversionFailure();
    }
    SupportConversation result;
    result.id = id;
    // Stores the constant, not the received spelling, so "MIREL" is kept as "mirel" and later
    // exact comparisons hold.
    result.productCode = std::string(kSupportProductCode);
    result.lastMessageID = lastMessageID;
    if (lastMessageAt) {
        result.lastMessageAt = account::parseServerDate(*lastMessageAt);
    }
    result.createdAt = account::parseServerDate(createdAt);
    result.awaitingReply = awaitingReply.value_or(false);
    result.unreadCount = unread;
    return result;
}

MirelSupportPagePayload MirelSupportPagePayload::fromJSON(const JSONValue& data) {
    const JSONObject& object = objectOf(data);
    MirelSupportPagePayload payload;
    const scene::JSONArray* items = required(object, "items").array();
    if (items == nullptr) {
        undecodable("items is not an array");
    }
    // A message of the wrong shape is left out (and logged); the others are still shown.
    for (const JSONValue& item : *items) {
        // The `try` sits inside the loop, so a failure costs one message. Only the wire decoding
        // failure is caught; another exception leaves the method.
        try {
            payload.items.push_back(MirelSupportMessagePayload::fromJSON(item));
        } catch (const account::MirelWireDecodingFailure&) {
            support::logIgnoredFailure("support", "an unreadable support message is left out",
                                       std::current_exception());
        }
    }
    // These reads are outside the `try`: a paging value of the wrong type fails the whole page, as
    // does a missing `items`.
    payload.hasMore = optionalBool(object, "hasMore");
    payload.nextBeforeID = optionalInteger(object, "nextBeforeId");
    payload.nextAfterID = optionalInteger(object, "nextAfterId");
    return payload;
}

// Second filter, for messages that decoded but break a rule. The survivors keep the service's
// order.
SupportMessagePage MirelSupportPagePayload::page() const {
    SupportMessagePage result;
    for (const MirelSupportMessagePayload& item : items) {
        try {
            result.messages.push_back(item.message());
        } catch (const account::AccountFailure&) {
            support::logIgnoredFailure("support", "an invalid support message is left out",
                                       std::current_exception());
        }
    }
    // The paging values come from the service and aren't recomputed from the kept messages. A page
    // can thus hold fewer messages than were sent, or none, and still lead on to the next one.
    result.hasMore = hasMore.value_or(false);
    result.nextBeforeID = nextBeforeID;
    result.nextAfterID = nextAfterID;
    return result;
}

// The client identifier is required here, though it is optional in the attachment payload. This
// record has no conversion method: `state` stays raw text, and the nested attachment is checked
// against the rules only when its own `attachment()` is called.
MirelSupportAttachmentInitPayload MirelSupportAttachmentInitPayload::fromJSON(
    const JSONValue& data) {
    const JSONObject& object = objectOf(data);
    MirelSupportAttachmentInitPayload payload;
    payload.attachmentID = requiredString(object, "attachmentId");
    payload.clientAttachmentID = requiredString(object, "clientAttachmentId");
    payload.state = requiredString(object, "state");
    // Has no default: an absent flag throws instead of reading as false. The type check must stay
    // ahead of the dereference of `boolean()` below.
    const JSONValue& uploadRequired = required(object, "uploadRequired");
    if (!uploadRequired.isBool()) {
        undecodable("uploadRequired is not a Boolean");
    }
    payload.uploadRequired = *uploadRequired.boolean();
    if (const JSONValue* attachment = member(object, "attachment")) {
        payload.attachment = MirelSupportAttachmentPayload::fromJSON(*attachment);
    }
    return payload;
}

// The type follows from the identifiers alone: with none it is "TEXT", with one or more
// "ATTACHMENT", even if there is text as well. `attachmentIds` is written in both cases, as an
// empty array when there are none.
std::string encodeSupportSendBody(const SendSupportMessageRequest& request) {
    scene::JSONArray ids;
    for (const std::string& id : request.attachmentIDs) {
        ids.push_back(JSONValue(id));
    }
    return encode(JSONObject{
        {"clientMessageId", JSONValue(request.clientMessageID)},
        {"type", JSONValue(request.attachmentIDs.empty() ? "TEXT" : "ATTACHMENT")},
        {"text", JSONValue(request.text)},
        {"attachmentIds", JSONValue(std::move(ids))},
    });
}

std::string encodeSupportReadBody(const MarkSupportReadRequest& request) {
    return encode(JSONObject{{"lastReadMessageId", JSONValue::integer(request.lastReadMessageID)}});
}

// The size is taken from the image bytes themselves, but the hash is copied from the request and
// not computed here, so the caller must supply the one that belongs to these bytes.
std::string encodeSupportAttachmentInitBody(const UploadSupportImageRequest& request) {
    return encode(JSONObject{
        {"clientAttachmentId", JSONValue(request.clientAttachmentID)},
        {"kind", JSONValue("SCREENSHOT")},
        {"originalName", JSONValue(request.image.fileName)},
        {"contentType", JSONValue(request.image.contentType)},
        {"size", JSONValue::integer(static_cast<std::int64_t>(request.image.data.size()))},
        {"sha256", JSONValue(request.sha256)},
    });
}

std::string encodeSupportAttachmentCompleteBody(const std::string& sha256) {
    return encode(JSONObject{{"sha256", JSONValue(sha256)}});
}

}  // namespace mirel::supportchat
