/*
 * Derives the names shown for a user and converts users and session states to and from JSON.
 * Decoding is strict about types but lenient about absence: apart from the user's id, a missing
 * member becomes an empty optional, while one of the wrong type throws. A session state wraps the
 * user's JSON under a single key, so its conversions delegate to those of AccountUser.
 */
#include "Mirel/Account/Service/AccountRecords.h"

#include "Mirel/Account/Service/AccountJSONDecoding.h"
#include "Mirel/Account/Service/AccountServiceText.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::account {

namespace {

// Keeps absent and empty apart: a missing key gives nullopt, while "" gives an optional holding an
// empty string.
std::optional<std::string> optionalRecordString(const scene::JSONObject& object,
                                                std::string_view key) {
    const scene::JSONValue* value = object.find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->string() == nullptr) {
        throwCorruptedAccountJSON(std::string(key) + " is not a string");
    }
    return *value->string();
}

// Treats blank text as absent, so that callers can fall through to their next choice: " Ann "
// becomes "Ann", and a text of spaces only becomes nullopt.
std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    std::string trimmed = support::trimmingWhitespaceAndNewlines(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

}  // namespace

std::string AccountUser::accountDisplayLabel() const {
    // A WeChat-only account is labelled as such, in the interface language.
    return trimmedNonEmpty(email).value_or(
        accountServiceText("account.service.wechatAccountLabel"));
}

std::string AccountUser::resolvedDisplayName() const {
    if (std::optional<std::string> name = trimmedNonEmpty(displayName)) {
        return *name;
    }
    return accountDisplayLabel();
}

AccountUser AccountUser::fromJSON(const scene::JSONValue& value) {
    const scene::JSONObject* object = value.object();
    if (object == nullptr) {
        throwCorruptedAccountJSON("user is not an object");
    }
    std::optional<std::string> id = optionalRecordString(*object, "id");
    if (!id) {
        throwCorruptedAccountJSON("user without id");
    }
    AccountUser user;
    user.id = *id;
    user.accountNumber = optionalRecordString(*object, "accountNumber");
    user.email = optionalRecordString(*object, "email");
    user.displayName = optionalRecordString(*object, "displayName");
    user.avatarURL = optionalRecordString(*object, "avatarURL");
    if (const scene::JSONValue* bound = object->find("wechatBound")) {
        // Tests for the presence of a Boolean, so an explicit false is accepted and stays distinct
        // from a missing key, which leaves wechatBound empty.
        if (!bound->boolean()) {
            throwCorruptedAccountJSON("wechatBound is not a Boolean");
        }
        user.wechatBound = bound->boolean();
    }
    return user;
}

scene::JSONValue AccountUser::toJSON() const {
    scene::JSONObject object{{"id", scene::JSONValue(id)}};
    // Skips only absent members. An empty string is still written, so it reads back as empty
    // rather than as absent.
    auto put = [&object](const char* key, const std::optional<std::string>& text) {
        if (text) {
            object.set(key, scene::JSONValue(*text));
        }
    };
    put("accountNumber", accountNumber);
    put("email", email);
    put("displayName", displayName);
    put("avatarURL", avatarURL);
    if (wechatBound) {
        object.set("wechatBound", scene::JSONValue(*wechatBound));
    }
    return scene::JSONValue(std::move(object));
}

AccountSessionState AccountSessionState::fromJSON(const scene::JSONValue& value) {
    const scene::JSONObject* object = value.object();
    // The size check rules out ambiguous input such as an object holding both "guest" and
    // "authenticated", which the lookups below would otherwise settle in favour of guest.
    if (object == nullptr || object->size() != 1) {
        throwCorruptedAccountJSON("session state must hold exactly one key");
    }
    if (const scene::JSONValue* guestValue = object->find("guest")) {
        if (guestValue->object() == nullptr) {
            throwCorruptedAccountJSON("guest is not an object");
        }
        return guest();
    }
    const scene::JSONValue* authenticatedValue = object->find("authenticated");
    if (authenticatedValue == nullptr || authenticatedValue->object() == nullptr) {
        throwCorruptedAccountJSON("unknown session state");
    }
    // The user sits one level deeper, under "_0"; toJSON writes the same key, so the two have to
    // change together.
    const scene::JSONValue* user = authenticatedValue->object()->find("_0");
    if (user == nullptr) {
        throwCorruptedAccountJSON("authenticated state without user");
    }
    return authenticated(AccountUser::fromJSON(*user));
}

scene::JSONValue AccountSessionState::toJSON() const {
    if (!user) {
        // The guest value is an empty object rather than null because fromJSON rejects a guest
        // that is not an object.
        return scene::JSONValue(
            scene::JSONObject{{"guest", scene::JSONValue(scene::JSONObject{})}});
    }
    return scene::JSONValue(scene::JSONObject{
        {"authenticated", scene::JSONValue(scene::JSONObject{{"_0", user->toJSON()}})}});
}

}  // namespace mirel::account
