#include "Mirel/Notifications/System/MirelSystemNotificationDestination.h"

#include <QUrl>
#include <array>
#include <utility>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::notifications {

namespace {

using Kind = MirelSystemNotificationDestination::Kind;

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
        case Kind::support:
        case Kind::updates:
        case Kind::dashboard:
            return MirelSystemNotificationDestination{*kind, {}, std::nullopt};
    }
    return std::nullopt;
}

MirelSystemNotificationDestination MirelSystemNotificationDestination::appMessage(std::string id) {
    return {Kind::appMessage, std::move(id), std::nullopt};
}

MirelSystemNotificationDestination MirelSystemNotificationDestination::workspaceConversation(
    std::string projectID, std::optional<std::string> turnID) {
    return {Kind::workspaceConversation, std::move(projectID), std::move(turnID)};
}

MirelSystemNotificationDestination MirelSystemNotificationDestination::workspaceExport(
    std::string projectID, std::optional<std::string> jobID) {
    return {Kind::workspaceExport, std::move(projectID), std::move(jobID)};
}

MirelSystemNotificationDestination MirelSystemNotificationDestination::revealFile(
    std::string absolutePath) {
    return {Kind::revealFile, std::move(absolutePath), std::nullopt};
}

MirelSystemNotificationDestination MirelSystemNotificationDestination::of(Kind kind) {
    return {kind, {}, std::nullopt};
}

std::string_view toString(MirelSystemNotificationDestination::Kind kind) {
    switch (kind) {
        case Kind::appMessage:
            return "app_message";
        case Kind::workspace:
            return "workspace";
        case Kind::workspaceConversation:
            return "workspace_conversation";
        case Kind::workspaceExport:
            return "workspace_export";
        case Kind::revealFile:
            return "reveal_file";
        case Kind::support:
            return "support";
        case Kind::updates:
            return "updates";
        case Kind::dashboard:
            return "dashboard";
    }
    return "dashboard";
}

std::string_view MirelSystemNotificationDestination::route() const {
    return toString(kind);
}

std::optional<std::string> MirelSystemNotificationDestination::routeValue() const {
    switch (kind) {
        case Kind::appMessage:
        case Kind::workspace:
        case Kind::workspaceConversation:
        case Kind::workspaceExport:
            return value;
        case Kind::revealFile:
            return QUrl::fromLocalFile(QString::fromStdString(value)).toEncoded().toStdString();
        case Kind::support:
        case Kind::updates:
        case Kind::dashboard:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> MirelSystemNotificationDestination::routeContextValue() const {
    if (kind == Kind::workspaceConversation || kind == Kind::workspaceExport) {
        return contextValue;
    }
    return std::nullopt;
}

namespace {

// The case names of the JSON form, in declaration order.
constexpr std::array<std::pair<std::string_view, Kind>, 8> kCaseNames{{
    {"appMessage", Kind::appMessage},
    {"workspace", Kind::workspace},
    {"workspaceConversation", Kind::workspaceConversation},
    {"workspaceExport", Kind::workspaceExport},
    {"revealFile", Kind::revealFile},
    {"support", Kind::support},
    {"updates", Kind::updates},
    {"dashboard", Kind::dashboard},
}};

std::string_view caseName(Kind kind) {
    for (const auto& [name, each] : kCaseNames) {
        if (each == kind) {
            return name;
        }
    }
    return "dashboard";
}

}  // namespace

scene::JSONValue MirelSystemNotificationDestination::toJSON() const {
    scene::JSONObject payload;
    switch (kind) {
        case Kind::appMessage:
            payload.set("id", value);
            break;
        case Kind::workspace:
            payload.set("projectID", value);
            break;
        case Kind::workspaceConversation:
        case Kind::workspaceExport:
            payload.set("projectID", value);
            if (contextValue) {
                payload.set(kind == Kind::workspaceConversation ? "turnID" : "jobID",
                            *contextValue);
            }
            break;
        case Kind::revealFile:
            payload.set("_0", *routeValue());
            break;
        case Kind::support:
        case Kind::updates:
        case Kind::dashboard:
            break;
    }
    scene::JSONObject object;
    object.set(std::string(caseName(kind)), scene::JSONValue(std::move(payload)));
    return scene::JSONValue(std::move(object));
}

MirelSystemNotificationDestination MirelSystemNotificationDestination::fromJSON(
    const scene::JSONValue& json) {
    const scene::JSONRecordReader reader(json);
    std::optional<Kind> found;
    int matches = 0;
    for (const auto& [name, kind] : kCaseNames) {
        if (reader.members().contains(name)) {
            found = kind;
            ++matches;
        }
    }
    if (matches != 1) {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::typeMismatch,
                                         reader.path(),
                                         "Invalid number of keys found, expected one.");
    }
    const scene::JSONRecordReader payload = reader.object(caseName(*found));
    switch (*found) {
        case Kind::appMessage:
            return appMessage(payload.string("id"));
        case Kind::workspace:
            return {Kind::workspace, payload.string("projectID"), std::nullopt};
        case Kind::workspaceConversation:
            return workspaceConversation(payload.string("projectID"),
                                         payload.optionalString("turnID"));
        case Kind::workspaceExport:
            return workspaceExport(payload.string("projectID"), payload.optionalString("jobID"));
        case Kind::revealFile: {
            const std::string url = payload.string("_0");
            const std::optional<MirelSystemNotificationDestination> destination =
                fromRoute("reveal_file", url, std::nullopt);
            if (!destination) {
                throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                                 payload.pathFor("_0"), "Invalid URL string.");
            }
            return *destination;
        }
        case Kind::support:
        case Kind::updates:
        case Kind::dashboard:
            return of(*found);
    }
    return of(Kind::dashboard);
}

}  // namespace mirel::notifications
