/*
 * Turns the notification service's JSON into app messages in two stages. The fromJSON functions
 * check only shape and types, while message() trims the texts and enforces limits and allowed
 * values. Both stages report failure by throwing an AccountFailure. Reading a page absorbs that
 * failure for a single record but not for the page's own fields.
 */
#include "Mirel/Notifications/Messages/AppMessageRecords.h"

#include <charconv>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"
#include "Mirel/Notifications/NotificationScalars.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::notifications {

namespace {

using account::AccountFailure;

// Never returns, so callers can use a pointer right after the check that calls this.
[[noreturn]] void unreadable() {
    throw AccountFailure::invalidResponse();
}

const scene::JSONObject& objectOf(const scene::JSONValue& value) {
    const scene::JSONObject* object = value.object();
    if (object == nullptr) {
        unreadable();
    }
    return *object;
}

// A missing key, a null and a non-string value all throw. An empty string passes; message()
// decides whether it is acceptable.
std::string requiredString(const scene::JSONObject& object, std::string_view key) {
    const scene::JSONValue* value = object.find(key);
    if (value == nullptr || value->string() == nullptr) {
        unreadable();
    }
    return *value->string();
}

// A JSON integer, else a text of an optional sign and decimal digits within 64 bits.
std::int64_t lenientInteger(const scene::JSONObject& object, std::string_view key) {
    const scene::JSONValue* value = object.find(key);
    if (value == nullptr) {
        unreadable();
    }
    if (value->isNumeric()) {
        if (const std::optional<std::int64_t> integer = value->int64Value()) {
            return *integer;
        }
        // A number without a 64-bit integer value fails here and is never retried as text.
        unreadable();
    }
    const std::string* text = value->string();
    if (text == nullptr) {
        unreadable();
    }
    std::string_view digits = *text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Runs after one sign is removed, so "+-5" is rejected; without it the remaining "-5" would
    // parse.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        unreadable();
    }
    // std::from_chars accepts a minus but no plus, so only the minus is put back. Parsing it
    // together with the digits lets "-9223372036854775808" through, whose magnitude alone would
    // overflow.
    const std::string signedText = (negative ? "-" : "") + std::string(digits);
    std::int64_t result = 0;
    const auto [end, error] =
        std::from_chars(signedText.data(), signedText.data() + signedText.size(), result);
    if (error != std::errc() || end != signedText.data() + signedText.size()) {
        unreadable();
    }
    return result;
}

// A text within `limit` characters that also holds at most 16 bytes a character on average: a
// character is a grapheme cluster, which combining marks can make arbitrarily long, so the count
// alone bounds nothing that the window has to lay out or sanitise.
bool withinCharacters(const std::string& text, std::size_t limit) {
    // The cheap byte test comes first, so oversized text is never segmented. A limit of 120
    // characters allows 1920 bytes.
    return text.size() <= limit * 16 && support::graphemeClusterCount(text) <= limit;
}

// For records of the right shape whose values are unacceptable; unlike unreadable(), it supplies
// its own message text.
[[noreturn]] void invalidContent() {
    throw AccountFailure::invalidResponse("通知服务返回了无效内容。");
}

}  // namespace

// Accepts number scalars, each optionally followed by combining marks, up to 32 grapheme clusters.
// The first scalar must be a number, so a mark always has one to attach to.
bool AppMessageContract::validMessageID(const std::string& id) {
    const std::optional<std::u32string> scalars = support::decodeUTF8(id);
    if (!scalars || scalars->empty() || !isNumberScalar(scalars->front())) {
        return false;
    }
    using C = support::UnicodeGeneralCategory;
    for (const char32_t scalar : *scalars) {
        const C category = support::generalCategory(scalar);
        const bool mark = category == C::nonspacingMark || category == C::spacingMark ||
                          category == C::enclosingMark;
        if (!isNumberScalar(scalar) && !mark) {
            return false;
        }
    }
    return support::graphemeClusterCount(id) <= 32;
}

MirelAppMessagePayload MirelAppMessagePayload::fromJSON(const scene::JSONValue& value) {
    const scene::JSONObject& object = objectOf(value);
    MirelAppMessagePayload payload;
    const scene::JSONValue* id = object.find("id");
    // Numeric ids become decimal text, so 42 and "42" yield the same id. A missing id takes the
    // other branch and throws there.
    if (id != nullptr && id->isNumeric()) {
        const std::optional<std::int64_t> integer = id->int64Value();
        if (!integer) {
            unreadable();
        }
        payload.id = std::to_string(*integer);
    } else {
        payload.id = requiredString(object, "id");
    }
    payload.title = requiredString(object, "title");
    payload.content = requiredString(object, "content");
    // An absent key and an explicit null both leave the HTML unset; any other non-string value
    // throws.
    if (const scene::JSONValue* html = object.find("contentHtml");
        html != nullptr && !html->isNull()) {
        if (html->string() == nullptr) {
            unreadable();
        }
        payload.contentHTML = *html->string();
    }
    payload.readFlag = requiredString(object, "readFlag");
    payload.createTime = requiredString(object, "createTime");
    return payload;
}

// Limits apply to the trimmed texts, so surrounding whitespace does not count towards them and a
// title of only spaces is rejected. The id is used untrimmed.
AppMessage MirelAppMessagePayload::message() const {
    const std::string trimmedTitle = support::trimmingWhitespaceAndNewlines(title);
    const std::string trimmedContent = support::trimmingWhitespaceAndNewlines(content);
    std::optional<std::string> trimmedHTML;
    if (contentHTML) {
        trimmedHTML = support::trimmingWhitespaceAndNewlines(*contentHTML);
    }
    if (id.empty() || trimmedTitle.empty() || trimmedContent.empty() ||
        !withinCharacters(trimmedTitle, 120) || !withinCharacters(trimmedContent, 4000) ||
        (trimmedHTML && !withinCharacters(*trimmedHTML, 100000)) ||
        (readFlag != "0" && readFlag != "1")) {
        invalidContent();
    }
    // Blank HTML is treated as no HTML and does not reject the message.
    if (trimmedHTML && trimmedHTML->empty()) {
        trimmedHTML.reset();
    }
    return {id,
            trimmedTitle,
            trimmedContent,
            trimmedHTML,
            account::parseServerDate(createTime),
            readFlag == "1"};
}

MirelAppMessagePage MirelAppMessagePage::fromJSON(const scene::JSONValue& value) {
    const scene::JSONObject& object = objectOf(value);
    MirelAppMessagePage page;
    const scene::JSONValue* records = object.find("records");
    if (records == nullptr || records->array() == nullptr) {
        unreadable();
    }
    // A record of the wrong shape is left out (and logged); the others still reach the inbox.
    for (const scene::JSONValue& record : *records->array()) {
        // Counted before parsing, so records left out are included: 20 received with one
        // unreadable gives a count of 20 and 19 records.
        ++page.receivedRecordCount;
        try {
            page.records.push_back(MirelAppMessagePayload::fromJSON(record));
        } catch (const AccountFailure&) {
            support::logIgnoredFailure("notifications", "an unreadable app message is left out",
                                       std::current_exception());
        }
    }
    // Outside the loop's try block, so a missing or malformed paging number rejects the whole
    // page.
    page.total = lenientInteger(object, "total");
    page.size = lenientInteger(object, "size");
    page.current = lenientInteger(object, "current");
    return page;
}

}  // namespace mirel::notifications
