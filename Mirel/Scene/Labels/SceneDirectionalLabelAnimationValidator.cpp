/*
 * Checks a batch of label endpoint updates and hands it back unchanged, or throws at the first
 * broken rule. The size and the shared camera are settled for the whole list before any
 * identifier, repeat or position is looked at, so a camera mismatch in the second update is
 * reported ahead of a bad identifier in the first.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelAnimationValidator.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"

namespace mirel::scene::SceneDirectionalLabelAnimationValidator {

namespace {

constexpr std::string_view kOneCamera = "One or two label endpoints for one camera are required.";
constexpr std::string_view kIdentityUnsupported = "The animation identity is unsupported.";
constexpr std::string_view kLabelEndpointRepeated =
    "Each directional-label endpoint can be updated once.";

[[noreturn]] void fail(std::string_view message) {
    throwClipFailure(SceneDomainFailure::Code::invalidAnimationClip, message, true,
                     kSuggestedAction);
}

}  // namespace

std::vector<SceneDirectionalLabelAnimationEndpointUpdate> validated(
    const std::vector<SceneDirectionalLabelAnimationEndpointUpdate>& updates) {
    // The front() call below relies on the empty list being turned away here.
    if (updates.empty() || updates.size() > 2) {
        fail(kOneCamera);
    }
    for (const auto& update : updates) {
        if (update.targetCameraID != updates.front().targetCameraID) {
            fail(kOneCamera);
        }
    }
    // One clip end may be named once: {clip, endpoint}.
    std::set<std::pair<std::string, SceneCameraAnimationEndpoint>> seen;
    for (const auto& update : updates) {
        if (!SceneAnimationClipValidator::isSafeIdentifier(update.clipID) ||
            !SceneAnimationClipValidator::isSafeIdentifier(update.targetCameraID)) {
            fail(kIdentityUnsupported);
        }
        // Both ends of one clip pass, as does the same end of two clips; {A, start} given twice
        // fails at the second emplace.
        if (!seen.emplace(update.clipID, update.endpoint).second) {
            fail(kLabelEndpointRepeated);
        }
        // This is the overload for a single position; it reports by throwing, so its result is
        // dropped.
        validated(update.labelsPosition);
    }
    return updates;
}

}  // namespace mirel::scene::SceneDirectionalLabelAnimationValidator
