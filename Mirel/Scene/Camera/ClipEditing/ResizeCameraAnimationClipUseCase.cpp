/*
 * Checks a resize request, packs it into a single scene operation and commits it through the
 * shared transaction helper. Both checks run first, so a request they reject never reaches the
 * transactor.
 */
#include "Mirel/Scene/Camera/ClipEditing/ResizeCameraAnimationClipUseCase.h"

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationUseCaseSupport.h"

namespace mirel::scene {

CameraAnimationMutationResult ResizeCameraAnimationClipUseCase::execute(
    const ResizeCameraAnimationClipRequest& request, std::stop_token stop) const {
    CameraAnimationUseCaseSupport::validateCommon(request.projectID, request.expectedRevision,
                                                  request.requestID);
    CameraAnimationUseCaseSupport::validate(request);
    // Filled by position: swapping the two IDs or the two times would still compile.
    const SceneOperationPayload payload = SceneOperationPayload::ResizeCameraAnimationClip{
        request.clipID, request.targetCameraID, request.startTime, request.endTime};
    return CameraAnimationUseCaseSupport::transact(
        transactor_, request.projectID, request.expectedRevision, request.requestID, request.author,
        payload, CameraAnimationMutationKind::resize, request.targetCameraID, request.clipID,
        {request.clipID}, std::move(stop));
}

}  // namespace mirel::scene
