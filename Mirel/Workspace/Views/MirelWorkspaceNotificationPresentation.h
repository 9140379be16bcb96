#pragma once

#include <optional>
#include <string>

namespace mirel::workspace {

// What a clicked notification asks a workspace window to bring into view: the conversation
// (optionally one turn of it) or the export panel (optionally one job).
struct MirelWorkspaceNotificationTarget {
    enum class Kind { conversation, exportPanel };
    Kind kind = Kind::conversation;
    // The turn identifier for the conversation, the job identifier for the export.
    std::optional<std::string> identifier;

    friend bool operator==(const MirelWorkspaceNotificationTarget&,
                           const MirelWorkspaceNotificationTarget&) = default;
    static MirelWorkspaceNotificationTarget conversation(std::optional<std::string> turnID) {
        return {Kind::conversation, std::move(turnID)};
    }
    static MirelWorkspaceNotificationTarget exportPanel(std::optional<std::string> jobID) {
        return {Kind::exportPanel, std::move(jobID)};
    }
};

// One request to show a target, with a fresh identifier (a UUID) per request so that a window
// consumes exactly the request it acted on.
struct MirelWorkspaceNotificationPresentation {
    std::string id;
    MirelWorkspaceNotificationTarget target;

    friend bool operator==(const MirelWorkspaceNotificationPresentation&,
                           const MirelWorkspaceNotificationPresentation&) = default;
};

}  // namespace mirel::workspace
