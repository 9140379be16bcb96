#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirel::scene {
class JSONValue;
}

namespace mirel::notifications {

// Where a click on a notification leads. Built from a route text and up to two values; equal
// destinations are delivered once.
struct MirelSystemNotificationDestination {
    enum class Kind {
        appMessage,             // value: the message identifier
        workspace,              // value: the project identifier
        workspaceConversation,  // value: the project; context: the turn, optional
        workspaceExport,        // value: the project; context: the job, optional
        revealFile,             // value: the file's absolute path
        support,
        updates,
        dashboard,
    };
    Kind kind = Kind::dashboard;
    std::string value;
    std::optional<std::string> contextValue;

    friend bool operator==(const MirelSystemNotificationDestination&,
                           const MirelSystemNotificationDestination&) = default;

    static MirelSystemNotificationDestination appMessage(std::string id);
    static MirelSystemNotificationDestination workspaceConversation(
        std::string projectID, std::optional<std::string> turnID);
    static MirelSystemNotificationDestination workspaceExport(std::string projectID,
                                                              std::optional<std::string> jobID);
    static MirelSystemNotificationDestination revealFile(std::string absolutePath);
    static MirelSystemNotificationDestination of(Kind kind);  // support, updates, dashboard

    // The route texts: "app_message", "workspace", "workspace_conversation", "workspace_export",
    // "reveal_file", "support", "updates", "dashboard". Nothing for an unknown route, a missing
    // or empty value where the route needs one, or a reveal-file value that is not an absolute
    // file path or "file://" URL.
    static std::optional<MirelSystemNotificationDestination> fromRoute(
        std::string_view route, const std::optional<std::string>& value,
        const std::optional<std::string>& contextValue);

    // The route text of the kind.
    std::string_view route() const;
    // The value carried in a posted notification: the message or project identifier, the file's
    // "file://" URL; none for support, updates and dashboard.
    std::optional<std::string> routeValue() const;
    // The turn or job identifier of a workspace conversation or export destination.
    std::optional<std::string> routeContextValue() const;

    // {"appMessage": {"id"}}, {"workspace": {"projectID"}}, {"workspaceConversation":
    // {"projectID", "turnID"?}}, {"workspaceExport": {"projectID", "jobID"?}}, {"revealFile":
    // {"_0": url}}, {"support": {}}, {"updates": {}}, {"dashboard": {}}. Decoding ignores keys
    // that name no case and throws scene::JSONDecodingFailure unless exactly one does.
    scene::JSONValue toJSON() const;
    static MirelSystemNotificationDestination fromJSON(const scene::JSONValue& value);
};

std::string_view toString(MirelSystemNotificationDestination::Kind kind);

}  // namespace mirel::notifications
