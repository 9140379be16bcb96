/*
 * Builds account failures and carries them to and from JSON. One table of code texts serves both
 * directions, so a code written by toJSON is recognised again by fromJSON. The two optional
 * members are left out of the JSON while empty and read back as empty when their keys are missing.
 * Malformed input surfaces as scene::JSONDecodingFailure rather than as an AccountFailure, so a
 * caller of fromJSON has to handle both kinds apart.
 */
#include "Mirel/Account/Service/AccountFailure.h"

#include <array>
#include <utility>

#include "Mirel/Account/Service/AccountJSONDecoding.h"
#include "Mirel/Account/Service/AccountServiceText.h"
#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::account {

namespace {

// Indexed by the numeric value of AccountFailure::Code, so the order must match the enum exactly:
// loginRequired has the value 3 and entry 3 is "login_required". An enumerator added in the middle
// needs its text at the same place, or the later codes are written and read under the wrong text.
constexpr std::array<std::string_view, 14> kCodeTexts = {
    "invalid_argument",       "invalid_email",      "invalid_verification_code",
    "login_required",         "session_expired",    "rate_limited",
    "service_disabled",       "server_unavailable", "invalid_response",
    "keychain_unavailable",   "permission_denied",  "conflict",
    "commit_outcome_unknown", "cancelled",
};

// The returned reference points into `object` and is valid only while that object lives unchanged.
// The throwing helper is [[noreturn]], so a null pointer is never dereferenced below.
const scene::JSONValue& required(const scene::JSONObject& object, std::string_view key) {
    const scene::JSONValue* value = object.find(key);
    if (value == nullptr) {
        throwCorruptedAccountJSON(std::string("missing key ") + std::string(key));
    }
    return *value;
}

}  // namespace

AccountFailure::AccountFailure(Code code, std::string message, bool retryable,
                               bool localProjectsUnchanged,
                               std::optional<std::int64_t> retryAfterSeconds,
                               std::optional<std::string> suggestedAction)
    : code(code),
      message(std::move(message)),
      retryable(retryable),
      localProjectsUnchanged(localProjectsUnchanged),
      retryAfterSeconds(retryAfterSeconds),
      suggestedAction(std::move(suggestedAction)) {}

bool operator==(const AccountFailure& lhs, const AccountFailure& rhs) {
    return lhs.code == rhs.code && lhs.message == rhs.message && lhs.retryable == rhs.retryable &&
           lhs.localProjectsUnchanged == rhs.localProjectsUnchanged &&
           lhs.retryAfterSeconds == rhs.retryAfterSeconds &&
           lhs.suggestedAction == rhs.suggestedAction;
}

// Expects a declared enumerator, because the value is used directly as the table index.
std::string_view toString(AccountFailure::Code code) {
    return kCodeTexts[static_cast<std::size_t>(code)];
}

// The comparison is exact and case-sensitive: "conflict" gives index 11 and so Code::conflict,
// while "Conflict" gives nullopt.
std::optional<AccountFailure::Code> accountFailureCodeFromString(std::string_view text) {
    for (std::size_t index = 0; index < kCodeTexts.size(); ++index) {
        if (kCodeTexts[index] == text) {
            return static_cast<AccountFailure::Code>(index);
        }
    }
    return std::nullopt;
}

// Retryable, and localProjectsUnchanged keeps its default of true.
AccountFailure AccountFailure::cancelled() {
    return AccountFailure(Code::cancelled, accountServiceText("account.service.cancelled"), true);
}

AccountFailure AccountFailure::invalidResponse() {
    return invalidResponse(accountServiceText("account.service.unrecognisedResponse"));
}

// The flags mean not retryable, local projects unchanged. The nullopt fills the retry delay's
// position so that the suggested action can follow it.
AccountFailure AccountFailure::invalidResponse(std::string message) {
    return AccountFailure(Code::invalidResponse, std::move(message), false, true, std::nullopt,
                          accountServiceText("account.service.contactSupport"));
}

AccountFailure AccountFailure::loginRequired() {
    return AccountFailure(Code::loginRequired, accountServiceText("account.service.loginRequired"),
                          false, true, std::nullopt,
                          accountServiceText("account.service.signInThenRetry"));
}

AccountFailure AccountFailure::fromJSON(const scene::JSONValue& value) {
    const scene::JSONObject* object = value.object();
    if (object == nullptr) {
        throwCorruptedAccountJSON("failure is not an object");
    }
    const std::string* codeText = required(*object, "code").string();
    const std::string* message = required(*object, "message").string();
    std::optional<bool> retryable = required(*object, "retryable").boolean();
    std::optional<bool> unchanged = required(*object, "localProjectsUnchanged").boolean();
    // For the two flags this tests whether a Boolean was present, not its value: a JSON false
    // yields an optional holding false and passes.
    if (codeText == nullptr || message == nullptr || !retryable || !unchanged) {
        throwCorruptedAccountJSON("failure member of the wrong type");
    }
    std::optional<Code> code = accountFailureCodeFromString(*codeText);
    if (!code) {
        throwCorruptedAccountJSON("unknown failure code");
    }
    AccountFailure failure(*code, *message, *retryable, *unchanged);
    // Only a missing key leaves the delay empty; a key that is present has to hold an integer, or
    // the whole failure is rejected.
    if (const scene::JSONValue* after = object->find("retryAfterSeconds")) {
        std::optional<std::int64_t> seconds = after->int64Value();
        if (!seconds) {
            throwCorruptedAccountJSON("retryAfterSeconds is not an integer");
        }
        failure.retryAfterSeconds = seconds;
    }
    if (const scene::JSONValue* action = object->find("suggestedAction")) {
        if (action->string() == nullptr) {
            throwCorruptedAccountJSON("suggestedAction is not a string");
        }
        failure.suggestedAction = *action->string();
    }
    return failure;
}

scene::JSONValue AccountFailure::toJSON() const {
    scene::JSONObject object{
        {"code", scene::JSONValue(toString(code))},
        {"message", scene::JSONValue(message)},
        {"retryable", scene::JSONValue(retryable)},
        {"localProjectsUnchanged", scene::JSONValue(localProjectsUnchanged)},
    };
    // An empty optional writes no key at all, which is the form fromJSON reads as absent.
    if (retryAfterSeconds) {
        object.set("retryAfterSeconds", scene::JSONValue::integer(*retryAfterSeconds));
    }
    if (suggestedAction) {
        object.set("suggestedAction", scene::JSONValue(*suggestedAction));
    }
    return scene::JSONValue(std::move(object));
}

}  // namespace mirel::account
