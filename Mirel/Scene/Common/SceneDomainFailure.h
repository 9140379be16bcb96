#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::scene {

// The failure that validators, reducers and projections of scene records throw when a record,
// request or document cannot be accepted. Use cases turn it into a ProjectOperationFailure.
class SceneDomainFailure : public std::exception {
public:
    enum class Code {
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
        operationLimitExceeded,
        projectUnreadable,
        resourceIntegrityFailed,
        revisionConflict,
        internalError,
    };
    static constexpr int kCodeCount = 20;

    SceneDomainFailure(Code code, std::string message, bool retryable, bool projectUnchanged,
                       std::optional<std::int64_t> currentRevision = std::nullopt,
                       std::optional<std::string> suggestedAction = std::nullopt);

    Code code;
    std::string message;
    bool retryable;
    bool projectUnchanged;
    std::optional<std::int64_t> currentRevision;
    std::optional<std::string> suggestedAction;

    const char* what() const noexcept override { return message.c_str(); }
    friend bool operator==(const SceneDomainFailure& lhs, const SceneDomainFailure& rhs);
};

// The snake_case text of a code ("invalid_canvas"), and back; any other text yields no code.
std::string_view toString(SceneDomainFailure::Code code);
std::optional<SceneDomainFailure::Code> sceneDomainFailureCodeFromString(std::string_view text);

}  // namespace mirel::scene
