#pragma once

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Notifications/System/MirelSystemNotificationDestination.h"

namespace mirel::scene {
class JSONValue;
}

namespace mirel::notifications {

// What a notification reports; its text is written into the notification and read back on click.
enum class MirelSystemNotificationKind {
    appMessage,           // "app_message"
    exportCompleted,      // "export_completed"
    exportFailed,         // "export_failed"
    updateAvailable,      // "update_available"
    supportReply,         // "support_reply"
    agentNeedsAttention,  // "agent_needs_attention"
    agentCompleted,       // "agent_completed"
    agentFailed,          // "agent_failed"
};
std::string_view toString(MirelSystemNotificationKind kind);
std::optional<MirelSystemNotificationKind> systemNotificationKindFromString(std::string_view text);

// One notification to post. The same identifier posts at most once per run.
struct ScheduleSystemNotificationRequest {
    std::string notificationID;
    MirelSystemNotificationKind kind = MirelSystemNotificationKind::appMessage;
    std::string title;
    std::string body;
    MirelSystemNotificationDestination destination;

    friend bool operator==(const ScheduleSystemNotificationRequest&,
                           const ScheduleSystemNotificationRequest&) = default;
    scene::JSONValue toJSON() const;
    static ScheduleSystemNotificationRequest fromJSON(const scene::JSONValue& value);
};

enum class SystemNotificationAuthorizationStatus { notDetermined, denied, authorized };
std::string_view toString(SystemNotificationAuthorizationStatus status);

// The desktop's notification permission as the application sees it. A desktop without a
// notification server reads as denied; one with a server as authorized (there is no prompt).
struct SystemNotificationAuthorization {
    SystemNotificationAuthorizationStatus status =
        SystemNotificationAuthorizationStatus::notDetermined;
    bool alertsEnabled = false;
    bool soundsEnabled = false;

    friend bool operator==(const SystemNotificationAuthorization&,
                           const SystemNotificationAuthorization&) = default;
    scene::JSONValue toJSON() const;
    static SystemNotificationAuthorization fromJSON(const scene::JSONValue& value);
};

// The failure of every notification operation.
class SystemNotificationFailure : public std::exception {
public:
    enum class Code { invalidArgument, notAuthorized, unavailable, cancelled };

    SystemNotificationFailure(Code code, std::string message, bool retryable,
                              std::optional<std::string> suggestedAction = std::nullopt);

    Code code;
    std::string message;
    bool retryable;
    std::optional<std::string> suggestedAction;

    const char* what() const noexcept override { return message.c_str(); }
    friend bool operator==(const SystemNotificationFailure& lhs,
                           const SystemNotificationFailure& rhs);
    scene::JSONValue toJSON() const;
    static SystemNotificationFailure fromJSON(const scene::JSONValue& value);

    static SystemNotificationFailure invalidArgument();  // "系统通知内容无效。"
    static SystemNotificationFailure notAuthorized();
    static SystemNotificationFailure unavailable();
    static SystemNotificationFailure cancelled();  // "系统通知操作已取消。"
};
std::string_view toString(SystemNotificationFailure::Code code);

// The identifiers a posted notification carries.
struct MirelSystemNotificationMetadata {
    static constexpr std::string_view kCategory = "mirel.system-notification";
    static constexpr std::string_view kLegacyCategory = "mirel.app-message";
    static constexpr std::string_view kKindKey = "mirelNotificationKind";
    static constexpr std::string_view kRouteKey = "mirelNotificationRoute";
    static constexpr std::string_view kRouteValueKey = "mirelNotificationRouteValue";
    static constexpr std::string_view kRouteContextValueKey = "mirelNotificationRouteContextValue";
    static constexpr std::string_view kLegacyAppMessageKey = "mirelAppMessageID";

    // "mirel.system." + the kind's text: every notification of one kind shares a thread.
    static std::string threadIdentifier(MirelSystemNotificationKind kind);
    // "mirel.system." + the caller's identifier as given.
    static std::string systemIdentifier(const std::string& notificationID);
    // The string values posted with a request (kind, route, route value and context when present).
    static std::map<std::string, std::string> userInfo(const ScheduleSystemNotificationRequest& r);
    // Where a clicked notification leads: a legacy app-message notification by its message
    // identifier; a current one by its route, with a bare workspace widened by the kind (export
    // failures to the export panel, agent notifications to the conversation). None when nothing
    // usable is carried.
    static std::optional<MirelSystemNotificationDestination> destinationOfClick(
        std::string_view category, const std::map<std::string, std::string>& userInfo);
};

// The checks every request passes before it is posted.
struct SystemNotificationContract {
    // Throws SystemNotificationFailure::invalidArgument() at the first broken rule.
    static void validate(const ScheduleSystemNotificationRequest& request);
    // Absent, or 1 to 512 characters without a line break (not trimmed).
    static bool isValidOptionalContext(const std::optional<std::string>& value);
};

}  // namespace mirel::notifications
