/*
 * Checks the request, builds one move payload from it and commits that through the shared
 * transact, which relies on the checks having run before it.
 */
#include "Mirel/Scene/Camera/ClipEditing/MoveCameraAnimationClipUseCase.h"

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationUseCaseSupport.h"

namespace mirel::scene {

CameraAnimationMutationResult MoveCameraAnimationClipUseCase::execute(
    const MoveCameraAnimationClipRequest& request, std::stop_token stop) const {
    CameraAnimationUseCaseSupport::validateCommon(request.projectID, request.expectedRevision,
                                                  request.requestID);
    CameraAnimationUseCaseSupport::validate(request);
    // The payload carries a new start but no end or length, so a request has no way to ask for a
    // different length here.
    const SceneOperationPayload payload = SceneOperationPayload::MoveCameraAnimationClip{
        request.clipID, request.targetCameraID, request.startTime};
    return CameraAnimationUseCaseSupport::transact(
        transactor_, request.projectID, request.expectedRevision, request.requestID, request.author,
        payload, CameraAnimationMutationKind::move, request.targetCameraID, request.clipID,
        {request.clipID}, std::move(stop));
}

}  // namespace mirel::scene
