/*
 * Checks a new timeline length and commits it as a single operation through the shared transaction
 * helper.
 */
#include "Mirel/Scene/Camera/ClipEditing/UpdateTimelineDurationUseCase.h"

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationUseCaseSupport.h"

namespace mirel::scene {

CameraAnimationMutationResult UpdateTimelineDurationUseCase::execute(
    const UpdateTimelineDurationRequest& request, std::stop_token stop) const {
    CameraAnimationUseCaseSupport::validateCommon(request.projectID, request.expectedRevision,
                                                  request.requestID);
    // Only the number is passed, so this check can't tell whether the existing clips still fit.
    CameraAnimationUseCaseSupport::validateTimelineDuration(request.duration);
    const SceneOperationPayload payload =
        SceneOperationPayload::SetTimelineDuration{request.duration};
    // The change belongs to no camera or clip, hence the two empty optionals and the empty clip
    // list.
    return CameraAnimationUseCaseSupport::transact(
        transactor_, request.projectID, request.expectedRevision, request.requestID, request.author,
        payload, CameraAnimationMutationKind::setDuration, std::nullopt, std::nullopt, {},
        std::move(stop));
}

}  // namespace mirel::scene
