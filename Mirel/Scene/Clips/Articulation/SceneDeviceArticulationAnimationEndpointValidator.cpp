/*
 * Checks an endpoint update list in two stages, first its shape and then each entry, and stops at
 * the first failure with one of two messages.
 */
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationEndpointValidator.h"

#include <set>

#include "Mirel/Scene/Clips/Articulation/SceneArticulationValue.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Clips/SceneClipText.h"

namespace mirel::scene::SceneDeviceArticulationAnimationEndpointValidator {

namespace {

constexpr std::string_view kShapeInvalid =
    "One or two endpoints for one articulation are required.";
constexpr std::string_view kEndpointInvalid = "An articulation endpoint is invalid.";
constexpr std::string_view kArticulationEndpointSuggestedAction =
    "Choose unique endpoints and supported values.";

// Passes true where the reducer's failWithoutRetry passes false, so these failures are retryable:
// the caller can send a corrected list.
[[noreturn]] void fail(std::string_view message) {
    throwClipFailure(SceneDomainFailure::Code::invalidAnimationClip, message, true,
                     kArticulationEndpointSuggestedAction);
}

}  // namespace

std::vector<SceneDeviceArticulationAnimationEndpointUpdate> validated(
    const std::vector<SceneDeviceArticulationAnimationEndpointUpdate>& updates) {
    // Has to come first, because the loops below call front(), which is undefined on an empty
    // list.
    if (updates.empty() || updates.size() > 2) {
        fail(kShapeInvalid);
    }
    for (const auto& update : updates) {
        if (update.targetInstanceID != updates.front().targetInstanceID) {
            fail(kShapeInvalid);
        }
    }
    for (const auto& update : updates) {
        if (update.articulationID != updates.front().articulationID) {
            fail(kShapeInvalid);
        }
    }
    // Holds the ends already named. An update naming "a" start twice fails because the second
    // insert reports false; "a" end with "b" start passes. Two updates may name one clip here as
    // long as the ends differ; whether the ends meet in time is checked later by the reducer.
    std::set<Identity> seen;
    for (const auto& update : updates) {
        if (!SceneClipText::isSafeIdentifier(update.clipID) ||
            !SceneClipText::isSafeIdentifier(update.targetInstanceID) ||
            !SceneClipText::isSafeIdentifier(update.articulationID) ||
            !isAcceptableArticulationValue(update.value) ||
            !seen.insert({update.clipID, update.endpoint}).second) {
            fail(kEndpointInvalid);
        }
    }
    return updates;
}

}  // namespace mirel::scene::SceneDeviceArticulationAnimationEndpointValidator
