/*
 * Validates the requested settings before a transaction starts, then commits them as one
 * SetActiveCamera operation. The intent and the operation both use the validated form, not the
 * settings as they arrived. The result is read back from the committed document.
 */
#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraUseCase.h"

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Camera/UseCases/AuthoredCameraTransaction.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

UpdateAuthoredCameraResult UpdateAuthoredCameraUseCase::execute(
    const UpdateAuthoredCameraRequest& request, std::stop_token stop) const {
    const AuthoredCameraRequestFields fields{request.projectID, request.expectedRevision,
                                             request.requestID, request.author};
    validateAuthoredCameraRequest(fields);
    SceneCameraSettings settings;
    // This step runs outside the failure mapping of commitAuthoredCamera, so a domain failure has
    // to be converted here to keep to the failure type that execute promises.
    try {
        settings = SceneCameraSettingsValidator::validated(request.settings);
    } catch (const SceneDomainFailure& failure) {
        throw ProjectOperationFailure(failure);
    }
    // The kind of this payload gives the use case name for the transaction key, whereas the reset
    // commits the same operation under its own contract identifier.
    const SceneOperationPayload payload = SceneOperationPayload::SetActiveCamera{settings};
    return commitAuthoredCamera<UpdateAuthoredCameraResult>(
        transactor_, fields, SceneMutationContract::useCase(payload.kind()), settings.toJSON(),
        [&payload](const SceneDocument&) { return std::vector<SceneOperationPayload>{payload}; },
        [](const SceneDocument& committed, const SceneMutationTransactionResult& transaction) {
            UpdateAuthoredCameraResult result;
            result.takeTransactionFields(transaction);
            result.settings = SceneCameraProjection::settings(committed);
            return result;
        },
        stop);
}

}  // namespace mirel::scene
