/*
 * Implements the project failure value: its code texts, its conversion from a scene failure,
 * equality, hashing and JSON form. One table of texts serves everything that names a code, so
 * toString, the reverse lookup, the scene conversion and both JSON directions agree. A scene
 * failure and a JSON failure both reach their code by text through the same lookup, but an unknown
 * text becomes internalError in the first case and an exception in the second.
 */
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

#include <array>
#include <functional>
#include <utility>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

using Code = ProjectOperationFailure::Code;

// Entry i is the text of the enumerator with value i, so the order must match Code exactly: index
// 0 is invalidProjectName and index 36 is internalError. A new code needs its enumerator, its text
// at the same position and a higher kCodeCount. Too many texts fail to compile, but too few leave
// empty entries at the end without an error.
constexpr std::array<std::string_view, ProjectOperationFailure::kCodeCount>
    kProjectFailureCodeTexts = {
        "invalid_project_name",
        "invalid_canvas",
        "invalid_camera",
        "invalid_background",
        "invalid_audio",
        "invalid_environment",
        "invalid_device",
        "invalid_device_appearance",
        "invalid_device_transform",
        "invalid_directional_labels",
        "device_not_found",
        "duplicate_entity_id",
        "target_device_required",
        "invalid_animation_clip",
        "animation_clip_not_found",
        "animation_clip_overlap",
        "invalid_request_id",
        "invalid_operation",
        "operation_limit_exceeded",
        "unsupported_format",
        "project_unreadable",
        "resource_unavailable",
        "resource_access_denied",
        "resource_integrity_failed",
        "project_library_unavailable",
        "persistence_failed",
        "permission_denied",
        "destination_conflict",
        "render_job_not_found",
        "render_job_interrupted",
        "render_job_state_conflict",
        "request_id_reused",
        "project_not_found",
        "project_in_use",
        "revision_conflict",
        "cancelled",
        "internal_error",
};

constexpr std::string_view kMessageKey = "message";
constexpr std::string_view kRetryableKey = "retryable";
constexpr std::string_view kProjectUnchangedKey = "projectUnchanged";
constexpr std::string_view kCurrentRevisionKey = "currentRevision";
constexpr std::string_view kSuggestedActionKey = "suggestedAction";

// Every scene failure code has a project code of the same text.
Code projectCode(SceneDomainFailure::Code code) {
    // Matches by text rather than by number, so the two enums may order their codes differently.
    // The fallback keeps the conversion total if a text has no counterpart.
    const auto mapped = projectOperationFailureCodeFromString(toString(code));
    return mapped ? *mapped : Code::internalError;
}

}  // namespace

std::string_view toString(ProjectOperationFailure::Code code) {
    // There is no range check, so the code must be a declared enumerator.
    return kProjectFailureCodeTexts[static_cast<std::size_t>(code)];
}

std::optional<ProjectOperationFailure::Code> projectOperationFailureCodeFromString(
    std::string_view text) {
    // A linear, case-sensitive scan whose index is the enumerator value: "revision_conflict" is
    // found at 34 and gives Code::revisionConflict. Empty optional means no entry matched.
    for (std::size_t index = 0; index < kProjectFailureCodeTexts.size(); ++index) {
        if (kProjectFailureCodeTexts[index] == text) {
            return static_cast<Code>(index);
        }
    }
    return std::nullopt;
}

ProjectOperationFailure::ProjectOperationFailure(Code code, std::string message, bool retryable,
                                                 bool projectUnchanged,
                                                 std::optional<std::int64_t> currentRevision,
                                                 std::optional<std::string> suggestedAction)
    : code(code),
      message(std::move(message)),
      retryable(retryable),
      projectUnchanged(projectUnchanged),
      currentRevision(currentRevision),
      suggestedAction(std::move(suggestedAction)) {}

// Delegates to the main constructor, so the message and the suggested action are copied from the
// scene failure, which stays unchanged.
ProjectOperationFailure::ProjectOperationFailure(const SceneDomainFailure& domainFailure)
    : ProjectOperationFailure(projectCode(domainFailure.code), domainFailure.message,
                              domainFailure.retryable, domainFailure.projectUnchanged,
                              domainFailure.currentRevision, domainFailure.suggestedAction) {}

bool operator==(const ProjectOperationFailure& lhs, const ProjectOperationFailure& rhs) {
    // The wording counts too: two failures with the same code but different messages are unequal.
    return lhs.code == rhs.code && lhs.message == rhs.message && lhs.retryable == rhs.retryable &&
           lhs.projectUnchanged == rhs.projectUnchanged &&
           lhs.currentRevision == rhs.currentRevision && lhs.suggestedAction == rhs.suggestedAction;
}

std::size_t ProjectOperationFailure::hash() const {
    // Uses the same six fields as operator==, so equal failures hash alike. A field added to one
    // must be considered in the other.
    std::size_t seed = std::hash<int>{}(static_cast<int>(code));
    combineHash(seed, std::hash<std::string>{}(message));
    combineHash(seed, std::hash<bool>{}(retryable));
    combineHash(seed, std::hash<bool>{}(projectUnchanged));
    // The added 1 separates a present value from an absent one: a revision whose hash is 0
    // contributes 1, while no revision contributes 0.
    combineHash(seed, currentRevision ? std::hash<std::int64_t>{}(*currentRevision) + 1 : 0);
    combineHash(seed, suggestedAction ? std::hash<std::string>{}(*suggestedAction) + 1 : 0);
    return seed;
}

ProjectOperationFailure ProjectOperationFailure::fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    const std::string codeText = reader.string(kCodeKey);
    const auto code = projectOperationFailureCodeFromString(codeText);
    // Checked before the remaining members are read, so an unknown code is reported even when the
    // message is missing as well. The failure points at the code member and quotes the text
    // received.
    if (!code) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor(kCodeKey),
                                  "Cannot initialize Code from invalid String value " + codeText);
    }
    return ProjectOperationFailure(*code, reader.string(kMessageKey), reader.boolean(kRetryableKey),
                                   reader.boolean(kProjectUnchangedKey),
                                   reader.optionalInt64(kCurrentRevisionKey),
                                   reader.optionalString(kSuggestedActionKey));
}

JSONValue ProjectOperationFailure::toJSON() const {
    JSONObject object;
    object.set(std::string(kCodeKey), toString(code));
    object.set(std::string(kMessageKey), message);
    object.set(std::string(kRetryableKey), retryable);
    object.set(std::string(kProjectUnchangedKey), projectUnchanged);
    // A present revision of 0 is still written, because the test is on the optional and not on the
    // number.
    if (currentRevision) {
        object.set(std::string(kCurrentRevisionKey), jsonInteger(*currentRevision));
    }
    if (suggestedAction) {
        object.set(std::string(kSuggestedActionKey), *suggestedAction);
    }
    return object;
}

}  // namespace mirel::scene
