/*
 * Commits one SetCameraFocusBlurEnabled operation and reports the camera and its clips as the
 * committed document holds them. The operation does not depend on the current document, so the
 * payload is built once and gives both the use case name and the operation list. The intent is
 * just the requested boolean.
 */
#include "Mirel/Scene/Camera/UseCases/SetCameraFocusBlurEnabledUseCase.h"

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/UseCases/AuthoredCameraTransaction.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

SetCameraFocusBlurEnabledResult SetCameraFocusBlurEnabledUseCase::execute(
    const SetCameraFocusBlurEnabledRequest& request, std::stop_token stop) const {
    const AuthoredCameraRequestFields fields{request.projectID, request.expectedRevision,
                                             request.requestID, request.author};
    validateAuthoredCameraRequest(fields);
    // The operations callback refers to this local, so it must outlive the commitAuthoredCamera
    // call.
    const SceneOperationPayload payload =
        SceneOperationPayload::SetCameraFocusBlurEnabled{request.enabled};
    return commitAuthoredCamera<SetCameraFocusBlurEnabledResult>(
        transactor_, fields, SceneMutationContract::useCase(payload.kind()),
        JSONValue(request.enabled),
        [&payload](const SceneDocument&) { return std::vector<SceneOperationPayload>{payload}; },
        [](const SceneDocument& committed, const SceneMutationTransactionResult& transaction) {
            SetCameraFocusBlurEnabledResult result;
            result.camera.takeTransactionFields(transaction);
            result.camera.settings = SceneCameraProjection::settings(committed);
            // The settings have to be filled in first, because their id selects the clips. Nothing
            // is compared with the earlier document, so the list is not limited to clips whose
            // value changed.
            for (const SceneCameraAnimationClip& clip :
                 SceneCameraAnimationProjection::clips(committed, result.camera.settings.id)) {
                result.updatedClipIDs.push_back(clip.id);
            }
            return result;
        },
        stop);
}

}  // namespace mirel::scene
