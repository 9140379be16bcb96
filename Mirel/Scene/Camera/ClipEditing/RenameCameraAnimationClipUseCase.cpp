/*
 * Renames a clip by replacing it whole: the callback fetches the clip from the current document,
 * changes its name and returns it as a replacement payload. Because that payload depends on the
 * document, the commit goes straight to commitAuthoredCamera instead of the shared transact, which
 * takes a payload fixed beforehand.
 */
#include "Mirel/Scene/Camera/ClipEditing/RenameCameraAnimationClipUseCase.h"

#include <string>
#include <vector>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationClipNameContract.h"
#include "Mirel/Scene/Camera/UseCases/AuthoredCameraTransaction.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

CameraAnimationMutationResult RenameCameraAnimationClipUseCase::execute(
    const RenameCameraAnimationClipRequest& request, std::stop_token stop) const {
    SceneDeviceMutationExecutor::validateRequest(request.projectID, request.expectedRevision,
                                                 request.requestID);
    // Normalizing comes before the intent is built, so two spellings that normalize to the same
    // name give the same intent.
    const std::string name = CameraAnimationClipNameContract::normalizedUserName(request.name);
    const JSONObject intent{{"clipID", JSONValue(request.clipID)},
                            {"targetCameraID", JSONValue(request.targetCameraID)},
                            {"name", JSONValue(name)}};
    return commitAuthoredCamera<CameraAnimationMutationResult>(
        transactor_,
        {request.projectID, request.expectedRevision, request.requestID, request.author},
        kContractIdentifier, JSONValue(intent),
        [&request, &name](const SceneDocument& current) {
            SceneCameraAnimationClip clip;
            // The validator reports a clip it does not accept as a SceneDomainFailure; it is
            // wrapped here because callers of execute are promised a ProjectOperationFailure.
            try {
                clip = SceneAnimationClipValidator::requireClip(request.clipID,
                                                                request.targetCameraID, current);
            } catch (const SceneDomainFailure& failure) {
                throw ProjectOperationFailure(failure);
            }
            // Only the name changes on this copy, so the replacement keeps the times, states and
            // motion found in the current document.
            clip.name = name;
            return std::vector<SceneOperationPayload>{
                SceneOperationPayload::ReplaceCameraAnimationClip{clip}};
        },
        [&request](const SceneDocument& committed,
                   const SceneMutationTransactionResult& transaction) {
            return CameraAnimationMutationResult::committed(
                committed, transaction, CameraAnimationMutationKind::rename, request.targetCameraID,
                request.clipID, {request.clipID});
        },
        std::move(stop));
}

}  // namespace mirel::scene
