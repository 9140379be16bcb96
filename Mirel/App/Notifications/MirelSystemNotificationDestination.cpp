/*
 * Turns a notification's click route, a name with up to two text values, into a typed destination,
 * or into none when it cannot be followed. The name is looked up in a fixed table first, and the
 * kind found there decides which values are required, optional or ignored. A file to reveal is
 * also reduced to an absolute local path, so a destination of that kind never carries a URL.
 */
#include "Mirel/App/Notifications/MirelSystemNotificationDestination.h"

#include <QUrl>

namespace mirel::app {

namespace {

using Kind = MirelSystemNotificationDestination::Kind;

// The match is exact and case-sensitive: "support" is found, "Support" gives none.
std::optional<Kind> kindOfRoute(std::string_view route) {
    struct Entry {
        std::string_view route;
        Kind kind;
    };
    static constexpr Entry kRoutes[] = {
        {"app_message", Kind::appMessage},
        {"workspace", Kind::workspace},
        {"workspace_conversation", Kind::workspaceConversation},
        {"workspace_export", Kind::workspaceExport},
        {"reveal_file", Kind::revealFile},
        {"support", Kind::support},
        {"updates", Kind::updates},
        {"dashboard", Kind::dashboard},
    };
    for (const Entry& entry : kRoutes) {
        if (entry.route == route) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

// The absolute local path of a reveal-file value: a "file:" URL or an absolute path.
std::optional<std::string> localFilePath(const std::string& value) {
    if (!value.empty() && value.front() == '/') {
        return value;
    }
    const QUrl url(QString::fromStdString(value), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) {
        return std::nullopt;
    }
    const QString path = url.toLocalFile();
    // A relative file URL gets this far: "file:notes.txt" yields "notes.txt", which is refused
    // here.
    if (!path.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return path.toStdString();
}

}  // namespace

std::optional<MirelSystemNotificationDestination> MirelSystemNotificationDestination::fromRoute(
    std::string_view route, const std::optional<std::string>& value,
    const std::optional<std::string>& contextValue) {
    const std::optional<Kind> kind = kindOfRoute(route);
    if (!kind) {
        return std::nullopt;
    }
    // An empty value counts as a missing one.
    const bool hasValue = value.has_value() && !value->empty();
    switch (*kind) {
        case Kind::appMessage:
        case Kind::workspace:
            if (!hasValue) {
                return std::nullopt;
            }
            return MirelSystemNotificationDestination{*kind, *value, std::nullopt};
        case Kind::workspaceConversation:
        case Kind::workspaceExport: {
            if (!hasValue) {
                return std::nullopt;
            }
            // The context is optional here: an empty one becomes none and does not make the route
            // fail.
            std::optional<std::string> context;
            if (contextValue && !contextValue->empty()) {
                context = contextValue;
            }
            return MirelSystemNotificationDestination{*kind, *value, context};
        }
        case Kind::revealFile: {
            if (!hasValue) {
                return std::nullopt;
            }
            std::optional<std::string> path = localFilePath(*value);
            if (!path) {
                return std::nullopt;
            }
            return MirelSystemNotificationDestination{*kind, *path, std::nullopt};
        }
        // These kinds need no value, and one that is given is dropped.
        case Kind::support:
        case Kind::updates:
        case Kind::dashboard:
            return MirelSystemNotificationDestination{*kind, {}, std::nullopt};
    }
    return std::nullopt;
}

}  // namespace mirel::app
