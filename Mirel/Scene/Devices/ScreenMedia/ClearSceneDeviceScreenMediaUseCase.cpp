/*
 * Clears the media of one screen slot in a single transaction. Execution validates the
 * identifiers, consults the catalog if there is one, and gives the transaction two callbacks. The
 * first turns the current document into one operation that sets the slot's presentation; the
 * second builds the result from the committed document and confirms that the slot was really
 * cleared.
 */
#include "Mirel/Scene/Devices/ScreenMedia/ClearSceneDeviceScreenMediaUseCase.h"

#include <optional>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/Devices/ScreenMedia/SceneDeviceScreenUseCaseSupport.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentSupport.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

// Neither collaborator is owned, so both have to outlive the use case. A null catalog validator
// means that the slot is not checked against a catalog.
ClearSceneDeviceScreenMediaUseCase::ClearSceneDeviceScreenMediaUseCase(
    SceneMutationIntentTransacting& transactor,
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator)
    : transactor_(transactor), catalogValidator_(catalogValidator) {}

SceneDomainFailure ClearSceneDeviceScreenMediaUseCase::staleMediaFailure() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDevice,
                              "The target device screen media changed before it was cleared.", true,
                              true, std::nullopt, "Reload the device screen and try again.");
}

ClearSceneDeviceScreenMediaResult ClearSceneDeviceScreenMediaUseCase::execute(
    const ClearSceneDeviceScreenMediaRequest& request, std::stop_token stop) const {
    using namespace SceneDeviceMutationExecutor;
    // Runs outside the failure mapping, so whatever it throws reaches the caller as it is.
    validateRequest(request.projectID, request.expectedRevision, request.requestID);
    return mappingFailures([&] {
        SceneDeviceScreenValidator::validateIdentifier(request.instanceID);
        SceneDeviceScreenValidator::validateIdentifier(request.expectedDeviceID);
        SceneDeviceScreenValidator::validateIdentifier(request.screenSlotID);
        SceneBackgroundMediaValidator::validateAssetID(request.expectedMediaAssetID);
        checkCancellation(stop);
        // A refused slot is raised inside the transaction, after a stored result is replayed.
        std::optional<ProjectOperationFailure> preflight;
        if (catalogValidator_ != nullptr) {
            try {
                catalogValidator_->validateScreenSlot(request.screenSlotID,
                                                      request.expectedDeviceID, stop);
            } catch (const SceneDomainFailure& failure) {
                // Both kinds of refusal are kept as a ProjectOperationFailure, which gives the
                // callback a single thing to throw.
                preflight = ProjectOperationFailure(failure);
            } catch (const ProjectOperationFailure& failure) {
                // Cancellation says nothing about the slot, so it leaves at once instead of being
                // held for the transaction.
                if (failure.code == ProjectOperationFailure::Code::cancelled) {
                    throw;
                }
                preflight = failure;
            }
        }
        checkCancellation(stop);

        const SceneMutationTransactionKey key{request.projectID, kContractIdentifier,
                                              SceneMutationContract::kContractMajor,
                                              request.requestID};
        // The callbacks refer to the request and to the held refusal by reference, so they may run
        // only while this call lasts.
        return transactSceneMutation<ClearSceneDeviceScreenMediaResult>(
            transactor_, key, request.expectedRevision, request.author, request,
            [&request, &preflight](const SceneDocument& current) {
                if (preflight) {
                    throw *preflight;
                }
                std::optional<SceneDeviceScreenPresentation> shown =
                    SceneDeviceScreenUseCaseSupport::presentationShowingMedia(request, current);
                if (!shown) {
                    throw staleMediaFailure();
                }
                // The operation carries a whole presentation, not a list of changes, so the edit
                // starts from a copy of the one shown. A field that is not reset here stays on the
                // slot.
                SceneDeviceScreenPresentation cleared = *shown;
                cleared.automaticOrientation.reset();
                cleared.media.reset();
                cleared.videoTrim.reset();
                cleared.videoAudioVolume = 1.0;
                return std::vector<SceneOperationPayload>{
                    SceneOperationPayload::SetDeviceScreenPresentation{
                        request.instanceID, request.expectedDeviceID, request.screenSlotID,
                        SceneDeviceScreenValidator::validated(cleared)}};
            },
            [&request](const SceneDocument& committed,
                       const SceneMutationTransactionResult& transaction) {
                ClearSceneDeviceScreenMediaResult output;
                output.mutation = result(transaction, committed, {request.instanceID});
                const SceneDeviceInstance instance =
                    SceneDeviceIntentSupport::device(request.instanceID, committed);
                const auto stored = instance.screenPresentations.find(request.screenSlotID);
                // Tests the committed slot for the same four values that the first callback reset.
                // A further reset there needs a matching condition here.
                if (instance.deviceID != request.expectedDeviceID ||
                    stored == instance.screenPresentations.end() || stored->second.media ||
                    stored->second.videoTrim || stored->second.automaticOrientation ||
                    stored->second.videoAudioVolume != 1.0) {
                    throw staleMediaFailure();
                }
                output.instanceID = request.instanceID;
                output.expectedDeviceID = request.expectedDeviceID;
                output.screenSlotID = request.screenSlotID;
                // The committed slot no longer names the asset, so its ID comes from the request,
                // which the first callback matched against the slot.
                output.clearedMediaAssetID = request.expectedMediaAssetID;
                return output;
            },
            stop);
    });
}

}  // namespace mirel::scene
