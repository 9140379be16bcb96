/*
 * Sets the audio volume of the video on one device screen slot and returns the volume that was
 * stored. execute checks the identifiers, normalises the volume and asks the optional catalog
 * validator about the slot, all before the transaction starts. One lambda then builds the
 * operation from the current document, and a second one checks the committed document and fills
 * the result. Both throw staleVolumeFailure when the slot does not match what the request expects.
 */
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoAudioVolumeUseCase.h"

#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenVideoAudioValidator.h"
#include "Mirel/Scene/Devices/ScreenMedia/SceneDeviceScreenUseCaseSupport.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentSupport.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

UpdateSceneDeviceScreenVideoAudioVolumeUseCase::UpdateSceneDeviceScreenVideoAudioVolumeUseCase(
    SceneMutationIntentTransacting& transactor,
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator)
    : transactor_(transactor), catalogValidator_(catalogValidator) {}

SceneDomainFailure UpdateSceneDeviceScreenVideoAudioVolumeUseCase::staleVolumeFailure() {
    return SceneDomainFailure(
        SceneDomainFailure::Code::invalidDevice,
        "The target device screen video changed before its audio volume update.", true, true,
        std::nullopt, "Reload the device screen video and adjust its audio again.");
}

UpdateSceneDeviceScreenVideoAudioVolumeResult
UpdateSceneDeviceScreenVideoAudioVolumeUseCase::execute(
    const UpdateSceneDeviceScreenVideoAudioVolumeRequest& request, std::stop_token stop) const {
    using namespace SceneDeviceMutationExecutor;
    validateRequest(request.projectID, request.expectedRevision, request.requestID);
    // Everything inside runs under mappingFailures, including what the two transaction lambdas
    // throw.
    return mappingFailures([&] {
        SceneDeviceScreenValidator::validateIdentifier(request.instanceID);
        SceneDeviceScreenValidator::validateIdentifier(request.expectedDeviceID);
        SceneDeviceScreenValidator::validateIdentifier(request.screenSlotID);
        SceneBackgroundMediaValidator::validateAssetID(request.expectedMediaAssetID);
        // Both lambdas capture this value and not request.volume. With rounding to millionths,
        // 0.12345678 becomes 0.123457, and comparing the stored volume with the raw number would
        // then fail.
        const double volume = SceneDeviceScreenVideoAudioValidator::normalized(request.volume);
        checkCancellation(stop);
        // The validator may be null, in which case the slot is not checked against the catalog.
        // Cancellation is tested before and after, so a stop during the lookup ends the call
        // before the transaction.
        if (catalogValidator_ != nullptr) {
            catalogValidator_->validateScreenSlot(request.screenSlotID, request.expectedDeviceID,
                                                  stop);
        }
        checkCancellation(stop);

        // The contract identifier is part of the key, so the same request ID used under another
        // contract gives a different key.
        const SceneMutationTransactionKey key{request.projectID, kContractIdentifier,
                                              SceneMutationContract::kContractMajor,
                                              request.requestID};
        return transactSceneMutation<UpdateSceneDeviceScreenVideoAudioVolumeResult>(
            transactor_, key, request.expectedRevision, request.author, request,
            [&request, volume](const SceneDocument& current) {
                // The request names the media the caller saw; an empty result means the slot no
                // longer matches, and no operation is built.
                std::optional<SceneDeviceScreenPresentation> presentation =
                    SceneDeviceScreenUseCaseSupport::presentationShowingMedia(request, current,
                                                                              true);
                if (!presentation) {
                    throw staleVolumeFailure();
                }
                presentation->videoAudioVolume = volume;
                // The operation replaces the whole presentation, so the edited copy keeps the
                // slot's other settings.
                return std::vector<SceneOperationPayload>{
                    SceneOperationPayload::SetDeviceScreenPresentation{
                        request.instanceID, request.expectedDeviceID, request.screenSlotID,
                        SceneDeviceScreenValidator::validated(*presentation)}};
            },
            [&request, volume](const SceneDocument& committed,
                               const SceneMutationTransactionResult& transaction) {
                UpdateSceneDeviceScreenVideoAudioVolumeResult output;
                output.mutation = result(transaction, committed, {request.instanceID});
                const std::optional<SceneDeviceScreenPresentation> stored =
                    SceneDeviceScreenUseCaseSupport::presentationShowingMedia(request, committed);
                // Reads the volume back from the committed document, so the result reports a
                // volume only if it is really there. Exact comparison is meant: both sides should
                // be the same normalised number.
                if (!stored || stored->videoAudioVolume != volume) {
                    throw staleVolumeFailure();
                }
                output.instanceID = request.instanceID;
                output.expectedDeviceID = request.expectedDeviceID;
                output.screenSlotID = request.screenSlotID;
                output.mediaAssetID = request.expectedMediaAssetID;
                output.volume = volume;
                return output;
            },
            stop);
    });
}

}  // namespace mirel::scene
