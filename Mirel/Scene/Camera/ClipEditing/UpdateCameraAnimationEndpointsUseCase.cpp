/*
 * Validates a set of endpoint updates and commits them as one operation, so they succeed or fail
 * together. The payload carries the validator's output, not the request's raw list.
 */
#include "Mirel/Scene/Camera/ClipEditing/UpdateCameraAnimationEndpointsUseCase.h"

#include <algorithm>
#include <optional>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationUseCaseSupport.h"
#include "Mirel/Scene/Camera/SceneCameraAnimationEndpointUpdateValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {

CameraAnimationMutationResult UpdateCameraAnimationEndpointsUseCase::execute(
    const UpdateCameraAnimationEndpointsRequest& request, std::stop_token stop) const {
    CameraAnimationUseCaseSupport::validateCommon(request.projectID, request.expectedRevision,
                                                  request.requestID);
    std::vector<SceneCameraAnimationEndpointUpdate> updates;
    try {
        // The validator reports a SceneDomainFailure, which is rewrapped because callers are
        // promised ProjectOperationFailure.
        updates = SceneCameraAnimationEndpointUpdateValidator::validated(request.updates);
    } catch (const SceneDomainFailure& failure) {
        throw ProjectOperationFailure(failure);
    }
    // The validator guarantees at least one update, all of one camera.
    std::vector<std::string> clipIDs;
    // One ID is added per update, so a clip with both ends updated is listed twice.
    for (const SceneCameraAnimationEndpointUpdate& update : updates) {
        clipIDs.push_back(update.clipID);
    }
    // A single clip is named in the result only when all updates share it: IDs a, a give a, while
    // a, b give no single clip, only the list.
    const bool oneClip = std::all_of(clipIDs.begin(), clipIDs.end(),
                                     [&](const std::string& id) { return id == clipIDs.front(); });
    const SceneOperationPayload payload =
        SceneOperationPayload::UpdateCameraAnimationEndpoints{updates};
    return CameraAnimationUseCaseSupport::transact(
        transactor_, request.projectID, request.expectedRevision, request.requestID, request.author,
        payload, CameraAnimationMutationKind::updateEndpoints, updates.front().targetCameraID,
        oneClip ? std::optional<std::string>(clipIDs.front()) : std::nullopt, clipIDs,
        std::move(stop));
}

}  // namespace mirel::scene
