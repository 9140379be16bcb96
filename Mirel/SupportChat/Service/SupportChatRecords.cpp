/*
 * Converts the support records to and from the application's own JSON form, which differs from the
 * service's wire form in its key spelling ("clientAttachmentID", not "clientAttachmentId") and in
 * its numeric dates. Each `toJSON` and `fromJSON` pair must agree on keys and types, since one
 * reads what the other wrote. Pages nest messages and messages nest attachments, each level
 * calling the next one's conversion. Empty optionals are left out of the object, and the value
 * rules of the wire payloads aren't checked again here.
 */
#include "Mirel/SupportChat/Service/SupportChatRecords.h"

#include <array>
#include <utility>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::supportchat {
namespace {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

// One table serves both directions. Its texts are also what the wire payload's upper-cased sender
// is matched against, so changing one affects both the stored form and the reading of the
// service's answers. A new sender needs a row here and a larger array size.
constexpr std::array<std::pair<SupportSender, std::string_view>, 3> kSenders{{
    {SupportSender::user, "USER"},
    {SupportSender::staff, "STAFF"},
    {SupportSender::system, "SYSTEM"},
}};

// Dates of the records' own JSON form are whole milliseconds since 1970 (nothing outside the
// application reads this form).
JSONValue dateJSON(SupportTime time) {
    // The cast cuts off anything finer than a millisecond: 1.2345 seconds is written as 1234. A
    // record whose time has finer digits therefore doesn't compare equal to itself after being
    // written and read back.
    return JSONValue::integer(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// The tick of `system_clock` differs between platforms, so the milliseconds are cast to its own
// duration before the time point is built.
SupportTime dateFrom(std::int64_t milliseconds) {
    return SupportTime(
        std::chrono::duration_cast<SupportTime::duration>(std::chrono::milliseconds(milliseconds)));
}

// Only an absent value means no date; a stored 0 is a real one, the start of 1970.
std::optional<SupportTime> optionalDate(const JSONRecordReader& reader, std::string_view key) {
    if (std::optional<std::int64_t> value = reader.optionalInt64(key)) {
        return dateFrom(*value);
    }
    return std::nullopt;
}

// An empty optional leaves its key out instead of writing null. The overloads let each `toJSON`
// treat integers, strings and dates alike, with the type of the optional choosing the encoding.
void setOptional(JSONObject& object, std::string key, const std::optional<std::int64_t>& value) {
    if (value) {
        object.set(std::move(key), JSONValue::integer(*value));
    }
}

void setOptional(JSONObject& object, std::string key, const std::optional<std::string>& value) {
    if (value) {
        object.set(std::move(key), JSONValue(*value));
    }
}

void setOptional(JSONObject& object, std::string key, const std::optional<SupportTime>& value) {
    if (value) {
        object.set(std::move(key), dateJSON(*value));
    }
}

}  // namespace

std::string_view toString(SupportSender sender) {
    for (const auto& [value, text] : kSenders) {
        if (value == sender) {
            return text;
        }
    }
    // Reached only for a value that has no row in the table.
    return "USER";
}

// The match is exact, so "staff" finds nothing. Unknown text gives nullopt and leaves the choice
// of failure to the caller: the wire payload and the stored record each throw their own type.
std::optional<SupportSender> supportSenderFromString(std::string_view text) {
    for (const auto& [value, name] : kSenders) {
        if (name == text) {
            return value;
        }
    }
    return std::nullopt;
}

// Kind, state and size are restored as stored, without the list and range checks of the wire
// payload.
SupportAttachment SupportAttachment::fromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    SupportAttachment attachment;
    attachment.id = reader.string("id");
    attachment.clientAttachmentID = reader.optionalString("clientAttachmentID");
    attachment.kind = reader.string("kind");
    attachment.originalName = reader.string("originalName");
    attachment.contentType = reader.string("contentType");
    attachment.size = reader.int64("size");
    attachment.state = reader.string("state");
    attachment.retentionUntil = optionalDate(reader, "retentionUntil");
    return attachment;
}

JSONValue SupportAttachment::toJSON() const {
    JSONObject object;
    object.set("id", JSONValue(id));
    setOptional(object, "clientAttachmentID", clientAttachmentID);
    object.set("kind", JSONValue(kind));
    object.set("originalName", JSONValue(originalName));
    object.set("contentType", JSONValue(contentType));
    object.set("size", JSONValue::integer(size));
    object.set("state", JSONValue(state));
    setOptional(object, "retentionUntil", retentionUntil);
    return JSONValue(std::move(object));
}

SupportMessage SupportMessage::fromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    SupportMessage message;
    message.id = reader.int64("id");
    message.clientMessageID = reader.optionalString("clientMessageID");
    const std::string sender = reader.string("sender");
    const std::optional<SupportSender> known = supportSenderFromString(sender);
    if (!known) {
        // The failure carries the path of the "sender" key, so the report points at the bad value
        // inside a nested page.
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                         reader.pathFor("sender"), "Unknown support sender.");
    }
    message.sender = *known;
    message.kind = reader.string("kind");
    message.text = reader.string("text");
    message.replyToMessageID = reader.optionalInt64("replyToMessageID");
    // An attachment that can't be read throws out of the loop and fails the whole message.
    for (const JSONValue& attachment : reader.array("attachments")) {
        message.attachments.push_back(SupportAttachment::fromJSON(attachment));
    }
    message.createdAt = dateFrom(reader.int64("createdAt"));
    message.isReadByRecipient = reader.boolean("isReadByRecipient");
    return message;
}

JSONValue SupportMessage::toJSON() const {
    JSONObject object;
    object.set("id", JSONValue::integer(id));
    setOptional(object, "clientMessageID", clientMessageID);
    object.set("sender", JSONValue(toString(sender)));
    object.set("kind", JSONValue(kind));
    object.set("text", JSONValue(text));
    setOptional(object, "replyToMessageID", replyToMessageID);
    // The list is written even when it is empty, because `fromJSON` reads this key as a plain
    // array and not as an optional one.
    JSONArray list;
    for (const SupportAttachment& attachment : attachments) {
        list.push_back(attachment.toJSON());
    }
    object.set("attachments", JSONValue(std::move(list)));
    object.set("createdAt", dateJSON(createdAt));
    object.set("isReadByRecipient", JSONValue(isReadByRecipient));
    return JSONValue(std::move(object));
}

// A conversation with no last message has neither of the two "lastMessage" keys, and both fields
// then read back as empty. The flag and the unread count have no such fallback here, so `toJSON`
// writes them even when they are false or 0.
SupportConversation SupportConversation::fromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    SupportConversation conversation;
    conversation.id = reader.int64("id");
    conversation.productCode = reader.string("productCode");
    conversation.lastMessageID = reader.optionalInt64("lastMessageID");
    conversation.lastMessageAt = optionalDate(reader, "lastMessageAt");
    conversation.awaitingReply = reader.boolean("awaitingReply");
    conversation.unreadCount = reader.int64("unreadCount");
    conversation.createdAt = dateFrom(reader.int64("createdAt"));
    return conversation;
}

JSONValue SupportConversation::toJSON() const {
    JSONObject object;
    object.set("id", JSONValue::integer(id));
    object.set("productCode", JSONValue(productCode));
    setOptional(object, "lastMessageID", lastMessageID);
    setOptional(object, "lastMessageAt", lastMessageAt);
    object.set("awaitingReply", JSONValue(awaitingReply));
    object.set("unreadCount", JSONValue::integer(unreadCount));
    object.set("createdAt", dateJSON(createdAt));
    return JSONValue(std::move(object));
}

// Stricter than the wire page: nothing is caught here, so one unreadable message fails the whole
// page instead of being left out.
SupportMessagePage SupportMessagePage::fromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    SupportMessagePage page;
    for (const JSONValue& message : reader.array("messages")) {
        page.messages.push_back(SupportMessage::fromJSON(message));
    }
    page.hasMore = reader.boolean("hasMore");
    page.nextBeforeID = reader.optionalInt64("nextBeforeID");
    page.nextAfterID = reader.optionalInt64("nextAfterID");
    return page;
}

JSONValue SupportMessagePage::toJSON() const {
    JSONObject object;
    JSONArray list;
    for (const SupportMessage& message : messages) {
        list.push_back(message.toJSON());
    }
    // Messages are written in their current order and read back in the same one; nothing here
    // sorts them.
    object.set("messages", JSONValue(std::move(list)));
    object.set("hasMore", JSONValue(hasMore));
    setOptional(object, "nextBeforeID", nextBeforeID);
    setOptional(object, "nextAfterID", nextAfterID);
    return JSONValue(std::move(object));
}

}  // namespace mirel::supportchat
