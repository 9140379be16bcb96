/*
 * Checks the shared request fields and commits one removal payload through the common transact;
 * the request carries no times, so no further check is made.
 */
#include "Mirel/Scene/Camera/ClipEditing/RemoveCameraAnimationClipUseCase.h"

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationUseCaseSupport.h"

namespace mirel::scene {

CameraAnimationMutationResult RemoveCameraAnimationClipUseCase::execute(
    const RemoveCameraAnimationClipRequest& request, std::stop_token stop) const {
    CameraAnimationUseCaseSupport::validateCommon(request.projectID, request.expectedRevision,
                                                  request.requestID);
    const SceneOperationPayload payload =
        SceneOperationPayload::RemoveCameraAnimationClip{request.clipID, request.targetCameraID};
    // The removed clip is still named in the answer, as its `clipID` and in its updated list,
    // although `clip` itself is then absent.
    return CameraAnimationUseCaseSupport::transact(
        transactor_, request.projectID, request.expectedRevision, request.requestID, request.author,
        payload, CameraAnimationMutationKind::remove, request.targetCameraID, request.clipID,
        {request.clipID}, std::move(stop));
}

}  // namespace mirel::scene
