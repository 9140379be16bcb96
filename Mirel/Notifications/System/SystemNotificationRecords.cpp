/*
 * Converts notification requests, permission states and failures to and from JSON, and checks a
 * request against the posting rules. Small name tables tie enum values to their texts, and the
 * same rows serve writing and reading, so the two directions agree. A request can also be
 * flattened into a string map: userInfo builds it, and destinationOfClick turns such a map back
 * into the place a click leads to. Decoding does not apply the length and content rules; those
 * need a separate call to validate.
 */
#include "Mirel/Notifications/System/SystemNotificationRecords.h"

#include <QUrl>
#include <array>
#include <utility>

#include "Mirel/Notifications/NotificationScalars.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::notifications {

namespace {

using NotificationKind = MirelSystemNotificationKind;
using DestinationKind = MirelSystemNotificationDestination::Kind;

// These texts go into JSON and into the map a notification carries, so renaming one makes earlier
// data unreadable. The array size must match the row count: a size too large would add rows with
// an empty name and the zero value, appMessage.
constexpr std::array<std::pair<std::string_view, NotificationKind>, 8> kKindNames{{
    {"app_message", NotificationKind::appMessage},
    {"export_completed", NotificationKind::exportCompleted},
    {"export_failed", NotificationKind::exportFailed},
    {"update_available", NotificationKind::updateAvailable},
    {"support_reply", NotificationKind::supportReply},
    {"agent_needs_attention", NotificationKind::agentNeedsAttention},
    {"agent_completed", NotificationKind::agentCompleted},
    {"agent_failed", NotificationKind::agentFailed},
}};

constexpr std::array<std::pair<std::string_view, SystemNotificationAuthorizationStatus>, 3>
    kStatusNames{{
        {"notDetermined", SystemNotificationAuthorizationStatus::notDetermined},
        {"denied", SystemNotificationAuthorizationStatus::denied},
        {"authorized", SystemNotificationAuthorizationStatus::authorized},
    }};

constexpr std::array<std::pair<std::string_view, SystemNotificationFailure::Code>, 4> kCodeNames{{
    {"invalidArgument", SystemNotificationFailure::Code::invalidArgument},
    {"notAuthorized", SystemNotificationFailure::Code::notAuthorized},
    {"unavailable", SystemNotificationFailure::Code::unavailable},
    {"cancelled", SystemNotificationFailure::Code::cancelled},
}};

template <typename Table, typename Value>
std::string_view nameIn(const Table& table, Value value) {
    for (const auto& [name, each] : table) {
        if (each == value) {
            return name;
        }
    }
    // Reached when no row holds the value: the first row's text stands in, so a kind without a row
    // would be written as "app_message".
    return table.front().first;
}

// The reading counterpart of nameIn, with the result type taken from the table. Unknown text fails
// the decoding instead of falling back, and matching is exact, so "Denied" does not pass for
// "denied".
template <typename Table>
auto valueIn(const Table& table, const scene::JSONRecordReader& reader, std::string_view key) {
    const std::string text = reader.string(key);
    for (const auto& [name, each] : table) {
        if (name == text) {
            return each;
        }
    }
    throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                     reader.pathFor(key),
                                     "Cannot initialize from invalid value " + text);
}

// Works on whole Unicode scalars, not bytes, so text must be decoded first. 0x85 is next line;
// 0x2028 and 0x2029 are the line and paragraph separators.
bool isNewlineScalar(char32_t scalar) {
    return scalar == 0x0A || scalar == 0x0B || scalar == 0x0C || scalar == 0x0D || scalar == 0x85 ||
           scalar == 0x2028 || scalar == 0x2029;
}

// A newline scalar always starts its own character, so any one of them is a newline character.
bool containsNewline(std::string_view text) {
    const std::optional<std::u32string> scalars = support::decodeUTF8(text);
    // Text that cannot be decoded counts as having a line break, so the checks that forbid line
    // breaks refuse it too.
    if (!scalars) {
        return true;
    }
    for (const char32_t scalar : *scalars) {
        if (isNewlineScalar(scalar)) {
            return true;
        }
    }
    return false;
}

// Counts what a reader sees as characters, not bytes or scalars: "e" followed by a combining
// accent counts as one. Both bounds are inclusive.
bool hasCharacterCount(std::string_view text, std::size_t minimum, std::size_t maximum) {
    const std::size_t count = support::graphemeClusterCount(text);
    return count >= minimum && count <= maximum;
}

// Every character's first scalar is a number; marks may follow within a character.
bool isNumericCharacterText(std::string_view text) {
    const std::optional<std::u32string> scalars = support::decodeUTF8(text);
    // The first scalar is tested apart because the loop below also lets marks through; without
    // this, a text made of marks alone would pass. The emptiness test must precede front().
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
    return true;
}

}  // namespace

std::string_view toString(MirelSystemNotificationKind kind) {
    return nameIn(kKindNames, kind);
}

// Gives none for unknown text where valueIn would throw, so destinationOfClick can carry on with a
// kind it does not know.
std::optional<MirelSystemNotificationKind> systemNotificationKindFromString(std::string_view text) {
    for (const auto& [name, kind] : kKindNames) {
        if (name == text) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view toString(SystemNotificationAuthorizationStatus status) {
    return nameIn(kStatusNames, status);
}

std::string_view toString(SystemNotificationFailure::Code code) {
    return nameIn(kCodeNames, code);
}

scene::JSONValue ScheduleSystemNotificationRequest::toJSON() const {
    scene::JSONObject object;
    object.set("notificationID", notificationID);
    object.set("kind", std::string(toString(kind)));
    object.set("title", title);
    object.set("body", body);
    object.set("destination", destination.toJSON());
    return scene::JSONValue(std::move(object));
}

ScheduleSystemNotificationRequest ScheduleSystemNotificationRequest::fromJSON(
    const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    ScheduleSystemNotificationRequest request;
    request.notificationID = reader.string("notificationID");
    request.kind = valueIn(kKindNames, reader, "kind");
    request.title = reader.string("title");
    request.body = reader.string("body");
    request.destination = MirelSystemNotificationDestination::fromJSON(reader.value("destination"));
    return request;
}

scene::JSONValue SystemNotificationAuthorization::toJSON() const {
    scene::JSONObject object;
    object.set("status", std::string(toString(status)));
    object.set("alertsEnabled", alertsEnabled);
    object.set("soundsEnabled", soundsEnabled);
    return scene::JSONValue(std::move(object));
}

SystemNotificationAuthorization SystemNotificationAuthorization::fromJSON(
    const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    // The braces fill the struct by position, and the two booleans are neighbours, so swapping
    // them would still compile and mix up alerts and sounds.
    return {valueIn(kStatusNames, reader, "status"), reader.boolean("alertsEnabled"),
            reader.boolean("soundsEnabled")};
}

SystemNotificationFailure::SystemNotificationFailure(Code code, std::string message, bool retryable,
                                                     std::optional<std::string> suggestedAction)
    : code(code),
      message(std::move(message)),
      retryable(retryable),
      suggestedAction(std::move(suggestedAction)) {}

// A defaulted comparison would be deleted, since it would also have to compare the std::exception
// base, which has no equality. A new field must be added here by hand.
bool operator==(const SystemNotificationFailure& lhs, const SystemNotificationFailure& rhs) {
    return lhs.code == rhs.code && lhs.message == rhs.message && lhs.retryable == rhs.retryable &&
           lhs.suggestedAction == rhs.suggestedAction;
}

scene::JSONValue SystemNotificationFailure::toJSON() const {
    scene::JSONObject object;
    object.set("code", std::string(toString(code)));
    object.set("message", message);
    object.set("retryable", retryable);
    // Without an action the key is left out rather than written as null; fromJSON reads it as
    // optional.
    if (suggestedAction) {
        object.set("suggestedAction", *suggestedAction);
    }
    return scene::JSONValue(std::move(object));
}

SystemNotificationFailure SystemNotificationFailure::fromJSON(const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    return SystemNotificationFailure(valueIn(kCodeNames, reader, "code"), reader.string("message"),
                                     reader.boolean("retryable"),
                                     reader.optionalString("suggestedAction"));
}

SystemNotificationFailure SystemNotificationFailure::invalidArgument() {
    return {Code::invalidArgument, "系统通知内容无效。", false};
}

SystemNotificationFailure SystemNotificationFailure::notAuthorized() {
    return {Code::notAuthorized, "系统尚未允许 Mirel 发送通知。", false,
            "请在系统设置的通知页面中允许 Mirel。"};
}

SystemNotificationFailure SystemNotificationFailure::unavailable() {
    return {Code::unavailable, "暂时无法使用系统通知。", true, "请稍后重试。"};
}

SystemNotificationFailure SystemNotificationFailure::cancelled() {
    return {Code::cancelled, "系统通知操作已取消。", true};
}

std::string MirelSystemNotificationMetadata::threadIdentifier(MirelSystemNotificationKind kind) {
    return "mirel.system." + std::string(toString(kind));
}

std::string MirelSystemNotificationMetadata::systemIdentifier(const std::string& notificationID) {
    return "mirel.system." + notificationID;
}

// An absent route value or context gets no key at all, so destinationOfClick reads it back as none
// rather than as an empty string.
std::map<std::string, std::string> MirelSystemNotificationMetadata::userInfo(
    const ScheduleSystemNotificationRequest& request) {
    std::map<std::string, std::string> info;
    info.emplace(kKindKey, toString(request.kind));
    info.emplace(kRouteKey, request.destination.route());
    if (std::optional<std::string> value = request.destination.routeValue()) {
        info.emplace(kRouteValueKey, std::move(*value));
    }
    if (std::optional<std::string> context = request.destination.routeContextValue()) {
        info.emplace(kRouteContextValueKey, std::move(*context));
    }
    return info;
}

// The category picks the legacy or current layout, the route rebuilds the destination, and the
// kind then refines a plain workspace. An unknown category or a missing route gives none.
std::optional<MirelSystemNotificationDestination>
MirelSystemNotificationMetadata::destinationOfClick(
    std::string_view category, const std::map<std::string, std::string>& userInfo) {
    const auto read = [&userInfo](std::string_view key) -> std::optional<std::string> {
        const auto found = userInfo.find(std::string(key));
        if (found == userInfo.end()) {
            return std::nullopt;
        }
        return found->second;
    };
    if (category == kLegacyCategory) {
        const std::optional<std::string> id = read(kLegacyAppMessageKey);
        if (!id) {
            return std::nullopt;
        }
        return MirelSystemNotificationDestination::appMessage(*id);
    }
    if (category != kCategory) {
        return std::nullopt;
    }
    const std::optional<std::string> route = read(kRouteKey);
    if (!route) {
        return std::nullopt;
    }
    std::optional<MirelSystemNotificationDestination> destination =
        MirelSystemNotificationDestination::fromRoute(*route, read(kRouteValueKey),
                                                      read(kRouteContextValueKey));
    // None and destinations other than a plain workspace leave here unchanged. The test for none
    // must come first, as the second half dereferences the optional.
    if (!destination || destination->kind != DestinationKind::workspace) {
        return destination;
    }
    // A missing or unknown kind leaves this empty. An empty optional equals none of the kinds
    // compared below, so the click still leads to the plain workspace.
    const std::optional<std::string> kindText = read(kKindKey);
    const std::optional<NotificationKind> kind =
        kindText ? systemNotificationKindFromString(*kindText) : std::nullopt;
    // A plain workspace with value "w1" and kind "export_failed" becomes workspaceExport with "w1"
    // and no context; "export_completed" keeps the plain workspace.
    if (kind == NotificationKind::exportFailed) {
        return MirelSystemNotificationDestination::workspaceExport(destination->value,
                                                                   std::nullopt);
    }
    if (kind == NotificationKind::agentNeedsAttention || kind == NotificationKind::agentCompleted ||
        kind == NotificationKind::agentFailed) {
        return MirelSystemNotificationDestination::workspaceConversation(destination->value,
                                                                         std::nullopt);
    }
    return destination;
}

bool SystemNotificationContract::isValidOptionalContext(const std::optional<std::string>& value) {
    if (!value) {
        return true;
    }
    // An empty string that is present fails the lower bound, so a caller without a context must
    // pass none.
    return hasCharacterCount(*value, 1, 512) && !containsNewline(*value);
}

// Trims into local copies used for checking alone; the request keeps its surrounding whitespace. A
// title of three spaces trims to nothing and fails the minimum of 1.
void SystemNotificationContract::validate(const ScheduleSystemNotificationRequest& request) {
    const std::string id = support::trimmingWhitespaceAndNewlines(request.notificationID);
    const std::string title = support::trimmingWhitespaceAndNewlines(request.title);
    const std::string body = support::trimmingWhitespaceAndNewlines(request.body);
    // Title and body may hold line breaks; the identifier may not. A title of 120 characters
    // passes and one of 121 fails.
    bool valid = hasCharacterCount(id, 1, 512) && !containsNewline(id) &&
                 hasCharacterCount(title, 1, 120) && hasCharacterCount(body, 1, 4000);
    if (valid) {
        const MirelSystemNotificationDestination& destination = request.destination;
        switch (destination.kind) {
            case DestinationKind::appMessage:
                valid = hasCharacterCount(destination.value, 1, 32) &&
                        isNumericCharacterText(destination.value);
                break;
            case DestinationKind::workspace:
                valid = hasCharacterCount(destination.value, 1, 200);
                break;
            case DestinationKind::workspaceConversation:
            case DestinationKind::workspaceExport:
                valid = hasCharacterCount(destination.value, 1, 200) &&
                        isValidOptionalContext(destination.contextValue);
                break;
            case DestinationKind::revealFile:
                // Requires an absolute path. The emptiness test must come first, since front() on
                // an empty string is undefined.
                valid = !destination.value.empty() && destination.value.front() == '/';
                break;
            case DestinationKind::support:
            case DestinationKind::updates:
            case DestinationKind::dashboard:
                // These kinds have no value rule, so a stray value does not make the request
                // invalid.
                break;
        }
    }
    if (!valid) {
        // One failure stands for all the rules; it does not tell which one was broken.
        throw SystemNotificationFailure::invalidArgument();
    }
}

}  // namespace mirel::notifications
