/*
 * Applies optional easing, length and jump cut changes to a camera clip inside a transaction. The
 * request is checked on its own first; then a callback receives the current document, edits a copy
 * of the stored clip and returns the operations to commit. A second callback builds the result
 * from the committed document. Both callbacks hold the request by reference, so it must outlive
 * the call.
 */
#include "Mirel/Scene/Camera/ClipEditing/UpdateCameraAnimationTimingUseCase.h"

#include <vector>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationTimingContract.h"
#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationUseCaseSupport.h"
#include "Mirel/Scene/Camera/UseCases/AuthoredCameraTransaction.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

namespace {

// The intent: the request's clip and settings.
JSONValue intentJSON(const UpdateCameraAnimationTimingRequest& request) {
    JSONObject object{{"clipID", JSONValue(request.clipID)},
                      {"targetCameraID", JSONValue(request.targetCameraID)}};
    // Unset settings are left out, so an intent without jumpCut differs from one where it is
    // false.
    if (request.easing) {
        object.set("easing", JSONValue(toString(*request.easing)));
    }
    if (request.durationSeconds) {
        object.set("durationSeconds", JSONValue(*request.durationSeconds));
    }
    if (request.jumpCut) {
        object.set("jumpCut", JSONValue(*request.jumpCut));
    }
    return object;
}

}  // namespace

CameraAnimationMutationResult UpdateCameraAnimationTimingUseCase::execute(
    const UpdateCameraAnimationTimingRequest& request, std::stop_token stop) const {
    CameraAnimationUseCaseSupport::validateCommon(request.projectID, request.expectedRevision,
                                                  request.requestID);
    CameraAnimationTimingContract::validate(request.easing, request.durationSeconds,
                                            request.jumpCut);
    // The intent comes from the request alone, while the operations depend on the document handed
    // to the callback. Work that needs the stored clip therefore belongs in the callback, not
    // before this call.
    return commitAuthoredCamera<CameraAnimationMutationResult>(
        transactor_,
        {request.projectID, request.expectedRevision, request.requestID, request.author},
        kContractIdentifier, intentJSON(request),
        [&request](const SceneDocument& current) {
            SceneCameraAnimationClip clip;
            try {
                // Finds the clip by its own ID and its camera's ID together. The domain failure is
                // rewrapped to keep to the exception type that execute promises.
                clip = SceneAnimationClipValidator::requireClip(request.clipID,
                                                                request.targetCameraID, current);
            } catch (const SceneDomainFailure& failure) {
                throw ProjectOperationFailure(failure);
            }
            if (request.easing) {
                clip.applyEasingPreset(*request.easing);
            }
            // The start stays fixed and only the end moves: a clip starting at 2 with a new length
            // of 3 ends at 5.
            if (request.durationSeconds) {
                clip.endTime = clip.startTime + *request.durationSeconds;
            }
            // Comes after the preset so that, when a request sets both, the jump cut setting acts
            // on the preset's result and isn't overwritten by it.
            if (request.jumpCut) {
                clip.setJumpCutEnabled(*request.jumpCut);
            }
            std::vector<SceneOperationPayload> operations;
            // With a timeline of 4 and a clip now ending at 5, the duration operation is listed
            // before the replacement, making room for the longer clip. A clip that ends within the
            // timeline leaves its length unchanged, so shortening a clip never shrinks it.
            if (clip.endTime > current.canvas.duration) {
                operations.emplace_back(SceneOperationPayload::SetTimelineDuration{clip.endTime});
            }
            operations.emplace_back(SceneOperationPayload::ReplaceCameraAnimationClip{clip});
            return operations;
        },
        [&request](const SceneDocument& committed,
                   const SceneMutationTransactionResult& transaction) {
            return CameraAnimationMutationResult::committed(
                committed, transaction, CameraAnimationMutationKind::updateTiming,
                request.targetCameraID, request.clipID, {request.clipID});
        },
        std::move(stop));
}

}  // namespace mirel::scene
