#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

class SceneDomainFailure;

// The one failure every project operation reports: a stable snake_case code, an English problem
// sentence, an English recovery sentence and how the caller should react. Thrown as a value.
class ProjectOperationFailure : public std::exception {
public:
    enum class Code {
        invalidProjectName,
        invalidCanvas,
        invalidCamera,
        invalidBackground,
        invalidAudio,
        invalidEnvironment,
        invalidDevice,
        invalidDeviceAppearance,
        invalidDeviceTransform,
        invalidDirectionalLabels,
        deviceNotFound,
        duplicateEntityID,
        targetDeviceRequired,
        invalidAnimationClip,
        animationClipNotFound,
        animationClipOverlap,
        invalidRequestID,
        invalidOperation,
        operationLimitExceeded,
        unsupportedFormat,
        projectUnreadable,
        resourceUnavailable,
        resourceAccessDenied,
        resourceIntegrityFailed,
        projectLibraryUnavailable,
        persistenceFailed,
        permissionDenied,
        destinationConflict,
        renderJobNotFound,
        renderJobInterrupted,
        renderJobStateConflict,
        requestIDReused,
        projectNotFound,
        projectInUse,
        revisionConflict,
        cancelled,
        internalError,
    };
    static constexpr int kCodeCount = 37;

    ProjectOperationFailure(Code code, std::string message, bool retryable, bool projectUnchanged,
                            std::optional<std::int64_t> currentRevision = std::nullopt,
                            std::optional<std::string> suggestedAction = std::nullopt);
    // The scene failure under the project code of the same text, every other field copied.
    explicit ProjectOperationFailure(const SceneDomainFailure& domainFailure);

    Code code;
    std::string message;
    bool retryable;
    bool projectUnchanged;
    std::optional<std::int64_t> currentRevision;
    std::optional<std::string> suggestedAction;

    // The description is the message.
    const char* what() const noexcept override { return message.c_str(); }
    // All six fields (the exception base carries no state).
    friend bool operator==(const ProjectOperationFailure& lhs, const ProjectOperationFailure& rhs);
    std::size_t hash() const;

    // Throws JSONDecodingFailure for an unknown code, a missing or mistyped required member, or a
    // mistyped optional member (null optional members are absent).
    static ProjectOperationFailure fromJSON(const JSONValue& value,
                                            const JSONCodingPath& path = {});
    // "currentRevision" and "suggestedAction" are left out when absent.
    JSONValue toJSON() const;
};

// The snake_case text of a code ("revision_conflict"), and back by exact match.
std::string_view toString(ProjectOperationFailure::Code code);
std::optional<ProjectOperationFailure::Code> projectOperationFailureCodeFromString(
    std::string_view text);

}  // namespace mirel::scene
