/*
 * Computes a fresh camera from the document and commits it as a single SetActiveCamera operation.
 * execute checks the request fields first, then gives commitAuthoredCamera two callbacks: one
 * derives the operation from the current document through resetSettings, the other fills the
 * result from the committed document. The intent is a fixed text, so the computed framing is not
 * part of it.
 */
#include "Mirel/Scene/Camera/UseCases/ResetAuthoredCameraUseCase.h"

#include "Mirel/Scene/Camera/SceneCameraFraming.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/UseCases/AuthoredCameraTransaction.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

// The switch has no default label, so a compiler that checks enum switches can point out a new
// enumerator without a case.
JSONValue ResetAuthoredCameraUseCase::intentJSON(Intent intent) {
    switch (intent) {
        case Intent::workspaceDefaultPreservingIdentityV1:
            break;
    }
    return JSONValue("workspaceDefaultPreservingIdentityV1");
}

SceneCameraSettings ResetAuthoredCameraUseCase::resetSettings(
    const SceneDocument& document, const SceneCameraSettings& active,
    const SceneFramingBoundsProviding* framingBounds) {
    SceneCameraSettings reset = SceneCameraSettings::workspaceDefault();
    // The identity goes in before framing, so both the framed camera and the plain default start
    // from the active camera's id and name.
    reset.id = active.id;
    reset.name = active.name;
    // The default's fixed close-up crops larger devices and compositions: frame what is there.
    if (framingBounds != nullptr) {
        // Without a sphere the workspace default stays as it is.
        if (const auto sphere = framingBounds->framingSphere(document))
            reset =
                SceneCameraFraming::framed(reset, *sphere, SceneCameraFraming::aspect(document));
    }
    return reset;
}

UpdateAuthoredCameraResult ResetAuthoredCameraUseCase::execute(
    const ResetAuthoredCameraRequest& request, std::stop_token stop) const {
    const AuthoredCameraRequestFields fields{request.projectID, request.expectedRevision,
                                             request.requestID, request.author};
    validateAuthoredCameraRequest(fields);
    return commitAuthoredCamera<UpdateAuthoredCameraResult>(
        transactor_, fields, kContractIdentifier,
        intentJSON(Intent::workspaceDefaultPreservingIdentityV1),
        [this](const SceneDocument& current) {
            // The reducer accepts only the active camera's identity, and validates the result.
            SceneCameraSettings reset =
                resetSettings(current, SceneCameraProjection::settings(current), framingBounds_);
            // The settings are computed here rather than before the transaction, so that identity
            // and framing come from the document handed to this callback.
            return std::vector<SceneOperationPayload>{
                SceneOperationPayload::SetActiveCamera{std::move(reset)}};
        },
        [](const SceneDocument& committed, const SceneMutationTransactionResult& transaction) {
            UpdateAuthoredCameraResult result;
            result.takeTransactionFields(transaction);
            result.settings = SceneCameraProjection::settings(committed);
            return result;
        },
        stop);
}

}  // namespace mirel::scene
