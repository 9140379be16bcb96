/*
 * Checks one or two endpoint updates first as a group and then one by one, and returns copies
 * whose settings have gone through the camera settings validator. A broken rule leaves through
 * fail, which throws, so the caller gets the whole list or none of it.
 */
#include "Mirel/Scene/Camera/SceneCameraAnimationEndpointUpdateValidator.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene::SceneCameraAnimationEndpointUpdateValidator {

namespace {

constexpr std::size_t kMaximumUpdates = 2;

constexpr std::string_view kCountInvalid =
    "One or two camera animation endpoints must be updated together.";
constexpr std::string_view kCamerasDiffer = "Atomic endpoint updates must target the same camera.";
constexpr std::string_view kCameraEndpointRepeated =
    "Each camera animation endpoint can only be updated once.";
constexpr std::string_view kStateCameraMismatch =
    "The endpoint state does not match its target camera.";
constexpr std::string_view kCameraEndpointUpdateSuggestedAction =
    "Choose one or two unique endpoints and retry.";

// Callers need no return after this call. The rule failures share one code and one suggested
// action and differ only in their message.
[[noreturn]] void fail(std::string_view message) {
    throw SceneDomainFailure(SceneDomainFailure::Code::invalidAnimationClip, std::string(message),
                             true, true, std::nullopt,
                             std::string(kCameraEndpointUpdateSuggestedAction));
}

}  // namespace

std::vector<SceneCameraAnimationEndpointUpdate> validated(
    const std::vector<SceneCameraAnimationEndpointUpdate>& updates) {
    // Must stay ahead of front() below, which is undefined on an empty vector.
    if (updates.empty() || updates.size() > kMaximumUpdates) {
        fail(kCountInvalid);
    }
    const std::string& targetCameraID = updates.front().targetCameraID;
    if (std::any_of(updates.begin(), updates.end(),
                    [&](const auto& update) { return update.targetCameraID != targetCameraID; })) {
        fail(kCamerasDiffer);
    }

    std::vector<SceneCameraAnimationEndpointUpdate> result;
    std::set<std::pair<std::string, SceneCameraAnimationEndpoint>> seenEndpoints;
    for (const SceneCameraAnimationEndpointUpdate& update : updates) {
        // The key is the pair of clip and end: the start and end of one clip pass together, while
        // the same start given twice fails because emplace inserts nothing.
        if (!seenEndpoints.emplace(update.clipID, update.endpoint).second) {
            fail(kCameraEndpointRepeated);
        }
        // Compared before the settings are validated, so a state for the wrong camera is reported
        // as such even when its values are also invalid.
        if (update.settings.id != update.targetCameraID) {
            fail(kStateCameraMismatch);
        }
        SceneCameraAnimationEndpointUpdate checked = update;
        checked.settings = SceneCameraSettingsValidator::validated(update.settings);
        result.push_back(std::move(checked));
    }
    return result;
}

}  // namespace mirel::scene::SceneCameraAnimationEndpointUpdateValidator
