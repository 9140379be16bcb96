/*
 * Reads and writes the design presentation of a project card, and picks preview images for
 * projects. A summary may carry the presentation as a raw JSON value; designPresentation decodes
 * it through fromJSON and turns every standard exception into an absent result, while fromJSON
 * itself throws to direct callers. Separately, sourceTemplatePreview finds the template a project
 * came from, by identifier or, without one, by name.
 */
#include "Mirel/Dashboard/Content/DashboardProjectDesignPresentation.h"

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::dashboard {

namespace {

// A missing key and a value that is not a string fail alike, as keyNotFound naming the key. An
// empty string is accepted.
std::string requiredText(const scene::JSONObject& object, std::string_view key) {
    const scene::JSONValue* value = object.find(key);
    if (value == nullptr || value->string() == nullptr) {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::keyNotFound, {},
                                         std::string(key));
    }
    return *value->string();
}

}  // namespace

std::string_view toString(DashboardProjectStatus status) {
    switch (status) {
        case DashboardProjectStatus::saved:
            return "saved";
        case DashboardProjectStatus::pending:
            return "pending";
        case DashboardProjectStatus::exported:
            return "exported";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new status is not handled.
    return "saved";
}

std::optional<DashboardProjectStatus> dashboardProjectStatusFromString(std::string_view text) {
    // Searching through toString keeps the texts in one place, but a new status must also join
    // this list, or it would be written and then rejected on reading.
    for (DashboardProjectStatus status :
         {DashboardProjectStatus::saved, DashboardProjectStatus::pending,
          DashboardProjectStatus::exported}) {
        if (toString(status) == text) {
            return status;
        }
    }
    return std::nullopt;
}

// Artwork "sunset" gives the identifier "dashboard-project-sunset" and the path
// "Previews/Projects/sunset"; no file extension is added.
DashboardPreviewReference DashboardProjectDesignPresentation::preview() const {
    return {DashboardPreviewSource::bundledTemplate, "dashboard-project-" + artworkName,
            "Previews/Projects/" + artworkName};
}

DashboardProjectDesignPresentation DashboardProjectDesignPresentation::fromJSON(
    const scene::JSONValue& value) {
    const scene::JSONObject* object = value.object();
    if (object == nullptr) {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::typeMismatch, {},
                                         "expected an object");
    }
    // The first bad field throws, so a half-filled presentation never reaches the caller.
    DashboardProjectDesignPresentation presentation;
    presentation.title = requiredText(*object, "title");
    presentation.editedAt = requiredText(*object, "editedAt");
    presentation.device = requiredText(*object, "device");
    presentation.deviceSystemImage = requiredText(*object, "deviceSystemImage");
    presentation.canvas = requiredText(*object, "canvas");
    const auto status = dashboardProjectStatusFromString(requiredText(*object, "status"));
    if (!status) {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted, {},
                                         "unknown status");
    }
    presentation.status = *status;
    presentation.artworkName = requiredText(*object, "artworkName");
    return presentation;
}

scene::JSONValue DashboardProjectDesignPresentation::toJSON() const {
    return scene::JSONObject{{"title", title},
                             {"editedAt", editedAt},
                             {"device", device},
                             {"deviceSystemImage", deviceSystemImage},
                             {"canvas", canvas},
                             {"status", std::string(toString(status))},
                             {"artworkName", artworkName}};
}

std::optional<DashboardProjectDesignPresentation> designPresentation(
    const DashboardProjectSummary& project) {
    if (!project.qaDashboardPresentation) {
        return std::nullopt;
    }
    // A missing field, an unknown status or a codec failure derived from std::exception leaves the
    // project without a presentation instead of failing the caller.
    try {
        // Written out and read back, as a value that came from any JSON text would be.
        const std::string text =
            scene::LosslessJSONValueCodec::encode(*project.qaDashboardPresentation);
        return DashboardProjectDesignPresentation::fromJSON(
            scene::LosslessJSONValueCodec::decode(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The recorded identifier takes precedence, and names are compared only when there is none. The
// preview is returned by value, so nothing in the result points into `templates`.
std::optional<DashboardPreviewReference> sourceTemplatePreview(
    const DashboardProjectSummary& project,
    const std::vector<DashboardTemplateSummary>& templates) {
    if (project.sourceTemplateID) {
        for (const DashboardTemplateSummary& candidate : templates) {
            if (candidate.id == *project.sourceTemplateID) {
                return candidate.preview;
            }
        }
        // A recorded identifier that matches no template ends the search: falling through to names
        // could show the preview of a different template.
        return std::nullopt;
    }
    const DashboardTemplateSummary* match = nullptr;
    for (const DashboardTemplateSummary& candidate : templates) {
        // A project is named after a template in either interface language.
        if (candidate.displayName() == project.name || candidate.name == project.name) {
            // A second match makes the name ambiguous, so no preview is better than a guess. With
            // two templates named "Poster", a project "Poster" gets none, whatever their order in
            // the list.
            if (match != nullptr) {
                return std::nullopt;
            }
            match = &candidate;
        }
    }
    // Still empty when the one matching template has no preview of its own.
    return match != nullptr ? match->preview : std::nullopt;
}

}  // namespace mirel::dashboard
