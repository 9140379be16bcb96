/*
 * Converts notification destinations to and from two outside forms: a route text with up to two
 * values, and a JSON object with a single case name as its key. Both readings end in the same
 * struct, where a file is held as a plain absolute path, while both written forms carry it as a
 * URL. The route reader drops what a kind does not use, so that equal targets compare equal, and
 * the JSON reader passes file values through it to share the path check. A new kind needs an entry
 * in both name tables and a branch in the switches.
 */
#include "Mirel/Notifications/System/MirelSystemNotificationDestination.h"

#include <QUrl>
#include <array>
#include <utility>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::notifications {

namespace {

using DestinationKind = MirelSystemNotificationDestination::Kind;

// The match is exact and case-sensitive. The texts must stay the same as those of toString, or a
// posted route would not be recognised when it comes back.
std::optional<DestinationKind> kindOfRoute(std::string_view route) {
    struct Entry {
        std::string_view route;
        DestinationKind kind;
    };
    static constexpr Entry kRoutes[] = {
        {"app_message", DestinationKind::appMessage},
        {"workspace", DestinationKind::workspace},
        {"workspace_conversation", DestinationKind::workspaceConversation},
        {"workspace_export", DestinationKind::workspaceExport},
        {"reveal_file", DestinationKind::revealFile},
        {"support", DestinationKind::support},
        {"updates", DestinationKind::updates},
        {"dashboard", DestinationKind::dashboard},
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
    // A plain path is taken literally, before any URL parsing, so "/tmp/a#1%20.txt" keeps its '#'
    // and "%20".
    if (!value.empty() && value.front() == '/') {
        return value;
    }
    const QUrl url(QString::fromStdString(value), QUrl::StrictMode);
    // A relative path such as "docs/a.txt" has no scheme and ends here, as does a URL with a
    // scheme other than "file".
    if (!url.isValid() || !url.isLocalFile()) {
        return std::nullopt;
    }
    const QString path = url.toLocalFile();
    // "file:a.txt" counts as a local file but yields the relative "a.txt", which is refused.
    if (!path.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return path.toStdString();
}

}  // namespace

// Gives a destination only if the kind has what it needs. An empty value counts as missing, and
// inputs the kind has no use for are ignored instead of refused.
std::optional<MirelSystemNotificationDestination> MirelSystemNotificationDestination::fromRoute(
    std::string_view route, const std::optional<std::string>& value,
    const std::optional<std::string>& contextValue) {
    const std::optional<DestinationKind> kind = kindOfRoute(route);
    if (!kind) {
        return std::nullopt;
    }
    const bool hasValue = value.has_value() && !value->empty();
    switch (*kind) {
        case DestinationKind::appMessage:
        case DestinationKind::workspace:
            if (!hasValue) {
                return std::nullopt;
            }
            // The context is left out, so two routes that differ only in an unused context give
            // equal destinations.
            return MirelSystemNotificationDestination{*kind, *value, std::nullopt};
        case DestinationKind::workspaceConversation:
        case DestinationKind::workspaceExport: {
            if (!hasValue) {
                return std::nullopt;
            }
            // An empty context becomes none; otherwise "" and a missing context would compare as
            // two different destinations.
            std::optional<std::string> context;
            if (contextValue && !contextValue->empty()) {
                context = contextValue;
            }
            return MirelSystemNotificationDestination{*kind, *value, context};
        }
        case DestinationKind::revealFile: {
            if (!hasValue) {
                return std::nullopt;
            }
            std::optional<std::string> path = localFilePath(*value);
            if (!path) {
                return std::nullopt;
            }
            return MirelSystemNotificationDestination{*kind, *path, std::nullopt};
        }
        case DestinationKind::support:
        case DestinationKind::updates:
        case DestinationKind::dashboard:
            return MirelSystemNotificationDestination{*kind, {}, std::nullopt};
    }
    // The switch returns for every named kind; this covers a value outside the enumeration.
    return std::nullopt;
}

// This factory and those below take their texts as given; the checks for empty values and absolute
// paths are made in fromRoute.
MirelSystemNotificationDestination MirelSystemNotificationDestination::appMessage(std::string id) {
    return {DestinationKind::appMessage, std::move(id), std::nullopt};
}

MirelSystemNotificationDestination MirelSystemNotificationDestination::workspaceConversation(
    std::string projectID, std::optional<std::string> turnID) {
    return {DestinationKind::workspaceConversation, std::move(projectID), std::move(turnID)};
}

MirelSystemNotificationDestination MirelSystemNotificationDestination::workspaceExport(
    std::string projectID, std::optional<std::string> jobID) {
    return {DestinationKind::workspaceExport, std::move(projectID), std::move(jobID)};
}

MirelSystemNotificationDestination MirelSystemNotificationDestination::revealFile(
    std::string absolutePath) {
    return {DestinationKind::revealFile, std::move(absolutePath), std::nullopt};
}

// Leaves the value empty, so it suits the kinds that carry none.
MirelSystemNotificationDestination MirelSystemNotificationDestination::of(DestinationKind kind) {
    return {kind, {}, std::nullopt};
}

// The inverse of kindOfRoute. The switch has no default, so compilers that check enumerations can
// point out a kind without a text.
std::string_view toString(MirelSystemNotificationDestination::Kind kind) {
    switch (kind) {
        case DestinationKind::appMessage:
            return "app_message";
        case DestinationKind::workspace:
            return "workspace";
        case DestinationKind::workspaceConversation:
            return "workspace_conversation";
        case DestinationKind::workspaceExport:
            return "workspace_export";
        case DestinationKind::revealFile:
            return "reveal_file";
        case DestinationKind::support:
            return "support";
        case DestinationKind::updates:
            return "updates";
        case DestinationKind::dashboard:
            return "dashboard";
    }
    return "dashboard";
}

std::string_view MirelSystemNotificationDestination::route() const {
    return toString(kind);
}

std::optional<std::string> MirelSystemNotificationDestination::routeValue() const {
    switch (kind) {
        case DestinationKind::appMessage:
        case DestinationKind::workspace:
        case DestinationKind::workspaceConversation:
        case DestinationKind::workspaceExport:
            return value;
        case DestinationKind::revealFile:
            return QUrl::fromLocalFile(QString::fromStdString(value)).toEncoded().toStdString();
        case DestinationKind::support:
        case DestinationKind::updates:
        case DestinationKind::dashboard:
            return std::nullopt;
    }
    return std::nullopt;
}

// The fields are public, so a context may be set on any kind; it is passed on only for the two
// kinds whose route reads it.
std::optional<std::string> MirelSystemNotificationDestination::routeContextValue() const {
    if (kind == DestinationKind::workspaceConversation ||
        kind == DestinationKind::workspaceExport) {
        return contextValue;
    }
    return std::nullopt;
}

namespace {

// The case names of the JSON form, in declaration order.
constexpr std::array<std::pair<std::string_view, DestinationKind>, 8> kCaseNames{{
    {"appMessage", DestinationKind::appMessage},
    {"workspace", DestinationKind::workspace},
    {"workspaceConversation", DestinationKind::workspaceConversation},
    {"workspaceExport", DestinationKind::workspaceExport},
    {"revealFile", DestinationKind::revealFile},
    {"support", DestinationKind::support},
    {"updates", DestinationKind::updates},
    {"dashboard", DestinationKind::dashboard},
}};

std::string_view caseName(DestinationKind kind) {
    for (const auto& [name, each] : kCaseNames) {
        if (each == kind) {
            return name;
        }
    }
    return "dashboard";
}

}  // namespace

// The case name is the single key and the values sit in an object below it. A conversation in
// project "p1" at turn "t2" gives {"workspaceConversation": {"projectID": "p1", "turnID": "t2"}}.
scene::JSONValue MirelSystemNotificationDestination::toJSON() const {
    scene::JSONObject payload;
    switch (kind) {
        case DestinationKind::appMessage:
            payload.set("id", value);
            break;
        case DestinationKind::workspace:
            payload.set("projectID", value);
            break;
        case DestinationKind::workspaceConversation:
        case DestinationKind::workspaceExport:
            payload.set("projectID", value);
            // Without a context the key is left out, not written as null.
            if (contextValue) {
                payload.set(kind == DestinationKind::workspaceConversation ? "turnID" : "jobID",
                            *contextValue);
            }
            break;
        case DestinationKind::revealFile:
            // routeValue gives a URL for every reveal-file destination, so the optional is filled
            // here.
            payload.set("_0", *routeValue());
            break;
        // These kinds still write an empty object, because fromJSON opens an object under the case
        // name whatever the kind.
        case DestinationKind::support:
        case DestinationKind::updates:
        case DestinationKind::dashboard:
            break;
    }
    scene::JSONObject object;
    object.set(std::string(caseName(kind)), scene::JSONValue(std::move(payload)));
    return scene::JSONValue(std::move(object));
}

// Finds the one case name among the keys, then reads that case's values from the object under it.
// Reader failures for missing or mistyped values are passed on to the caller.
MirelSystemNotificationDestination MirelSystemNotificationDestination::fromJSON(
    const scene::JSONValue& json) {
    const scene::JSONRecordReader reader(json);
    std::optional<DestinationKind> found;
    int matches = 0;
    // The loop runs through all names without stopping at the first match, so that a second case
    // name is noticed.
    for (const auto& [name, kind] : kCaseNames) {
        if (reader.members().contains(name)) {
            found = kind;
            ++matches;
        }
    }
    // {"support": {}, "note": 1} has one match and is read as support, while {} with none and
    // {"support": {}, "updates": {}} with two are refused. Past this check `found` holds a kind.
    if (matches != 1) {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::typeMismatch,
                                         reader.path(),
                                         "Invalid number of keys found, expected one.");
    }
    const scene::JSONRecordReader payload = reader.object(caseName(*found));
    switch (*found) {
        case DestinationKind::appMessage:
            return appMessage(payload.string("id"));
        case DestinationKind::workspace:
            return {DestinationKind::workspace, payload.string("projectID"), std::nullopt};
        case DestinationKind::workspaceConversation:
            return workspaceConversation(payload.string("projectID"),
                                         payload.optionalString("turnID"));
        case DestinationKind::workspaceExport:
            return workspaceExport(payload.string("projectID"), payload.optionalString("jobID"));
        case DestinationKind::revealFile: {
            const std::string url = payload.string("_0");
            // Going through the route reader applies the same path rules as for a clicked
            // notification and turns the URL back into the stored path. The context is empty, as
            // this kind has none.
            const std::optional<MirelSystemNotificationDestination> destination =
                fromRoute("reveal_file", url, std::nullopt);
            if (!destination) {
                // The path in the failure points at the value inside the payload, not at the whole
                // record.
                throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                                 payload.pathFor("_0"), "Invalid URL string.");
            }
            return *destination;
        }
        case DestinationKind::support:
        case DestinationKind::updates:
        case DestinationKind::dashboard:
            return of(*found);
    }
    return of(DestinationKind::dashboard);
}

}  // namespace mirel::notifications
