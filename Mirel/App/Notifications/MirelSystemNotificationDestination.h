#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirel::app {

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

    // The route texts: "app_message", "workspace", "workspace_conversation", "workspace_export",
    // "reveal_file", "support", "updates", "dashboard". Nothing for an unknown route, a missing
    // or empty value where the route needs one, or a reveal-file value that is not an absolute
    // file path or "file://" URL.
    static std::optional<MirelSystemNotificationDestination> fromRoute(
        std::string_view route, const std::optional<std::string>& value,
        const std::optional<std::string>& contextValue);
};

}  // namespace mirel::app
