/*
 * Changes only the content mode of the media on one device screen slot. execute gathers the target
 * fields and hands them to SceneDeviceScreenUseCaseSupport::commit with a lambda that builds the
 * operation from the current document. When the slot no longer shows the media named in the
 * request, the lambda throws staleMediaFailure instead of returning an operation.
 */
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenContentModeUseCase.h"

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/Devices/ScreenMedia/SceneDeviceScreenUseCaseSupport.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentSupport.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

UpdateSceneDeviceScreenContentModeUseCase::UpdateSceneDeviceScreenContentModeUseCase(
    SceneMutationIntentTransacting& transactor,
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator)
    : transactor_(transactor), catalogValidator_(catalogValidator) {}

SceneDomainFailure UpdateSceneDeviceScreenContentModeUseCase::staleMediaFailure() {
    return SceneDomainFailure(
        SceneDomainFailure::Code::invalidDevice,
        "The target device screen media changed before its fill mode was updated.", true, true,
        std::nullopt, "Reload the device screen and try again.");
}

SceneDeviceMutationResult UpdateSceneDeviceScreenContentModeUseCase::execute(
    const UpdateSceneDeviceScreenContentModeRequest& request, std::stop_token stop) const {
    // Values are matched by position, so their order must follow SceneDeviceScreenTargetRequest;
    // swapping two of the strings would still compile.
    const SceneDeviceScreenTargetRequest target{
        request.projectID,  request.expectedRevision, request.requestID,   request.author,
        request.instanceID, request.expectedDeviceID, request.screenSlotID};
    return SceneDeviceScreenUseCaseSupport::commit(
        target, kContractIdentifier, request, request.expectedMediaAssetID, catalogValidator_,
        transactor_,
        [&request](const SceneDocument& current) {
            // Looks in the document handed to the lambda, so a media change made after the
            // caller's last read is noticed here.
            std::optional<SceneDeviceScreenPresentation> presentation =
                SceneDeviceScreenUseCaseSupport::presentationShowingMedia(request, current);
            if (!presentation) {
                throw staleMediaFailure();
            }
            // The dereference relies on presentationShowingMedia returning a presentation only
            // when it holds media.
            SceneBackgroundMediaSettings media = *presentation->media;
            media.presentation.contentMode = request.contentMode;
            presentation->media = SceneBackgroundMediaValidator::validated(media);
            // The operation carries a whole presentation, so it starts from the stored one; a
            // fresh one would lose the slot's other settings.
            return SceneOperationPayload::SetDeviceScreenPresentation{
                request.instanceID, request.expectedDeviceID, request.screenSlotID,
                SceneDeviceScreenValidator::validated(*presentation)};
        },
        stop);
}

}  // namespace mirel::scene
