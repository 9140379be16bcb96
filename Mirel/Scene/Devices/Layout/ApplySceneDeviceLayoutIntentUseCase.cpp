/*
 * Turns a layout request into one committed change of the scene's device transforms. The request
 * is checked first, then a transaction passes its current document to a callback that lets
 * SceneDeviceLayoutResolver compute the transforms. A second callback builds the result from the
 * committed document.
 */
#include "Mirel/Scene/Devices/Layout/ApplySceneDeviceLayoutIntentUseCase.h"

#include <vector>

#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutResolver.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

ApplySceneDeviceLayoutIntentUseCase::ApplySceneDeviceLayoutIntentUseCase(
    SceneMutationIntentTransacting& transactor)
    : transactor_(transactor) {}

SceneDeviceMutationResult ApplySceneDeviceLayoutIntentUseCase::execute(
    const ApplySceneDeviceLayoutIntentRequest& request, std::stop_token stop) const {
    using namespace SceneDeviceMutationExecutor;
    // The whole body runs inside the mapping because the resolver throws SceneDomainFailure, while
    // callers are promised ProjectOperationFailure.
    return mappingFailures([&] {
        validateRequest(request.projectID, request.expectedRevision, request.requestID);
        // A value that is not finite cannot be written into the request's fingerprint; it is a
        // refused layout parameter like any other out-of-range value.
        if (!SceneDeviceLayoutResolver::hasOnlyFiniteNumbers(request.settings)) {
            throw SceneDeviceLayoutResolver::invalidParametersFailure();
        }
        checkCancellation(stop);

        const SceneDeviceLayoutSettings& settings = request.settings;
        // The request identifier is only one part of the key, so the same identifier used in
        // another project gives a different key.
        const SceneMutationTransactionKey key{request.projectID, kContractIdentifier,
                                              SceneMutationContract::kContractMajor,
                                              request.requestID};
        // The settings are passed as the intent, not the computed transforms, which depend on the
        // document. The callback holds them by reference, so the request must outlive this
        // blocking call.
        return transactSceneMutation<SceneDeviceMutationResult>(
            transactor_, key, request.expectedRevision, request.author, settings,
            [&settings](const SceneDocument& current) {
                // Devices are read from the document the transaction supplies; a list taken before
                // it could miss devices added or moved since.
                const auto devices = SceneDeviceProjection::sharedDevices(current);
                std::vector<SceneDeviceLayoutParticipant> participants;
                participants.reserve(devices->size());
                for (const SceneDeviceInstance& device : *devices) {
                    participants.push_back({device.id, device.transform});
                }
                // All transforms travel in one payload. A scene without devices never gets this
                // far, because updates() refuses an empty participant list.
                return std::vector<SceneOperationPayload>{
                    SceneOperationPayload::SetDeviceTransforms{
                        SceneDeviceLayoutResolver::updates(participants, settings)}};
            },
            [](const SceneDocument& committed, const SceneMutationTransactionResult& transaction) {
                // The layout places every device, so every identifier in the committed document is
                // reported, in that document's order.
                const auto devices = SceneDeviceProjection::sharedDevices(committed);
                std::vector<std::string> identifiers;
                identifiers.reserve(devices->size());
                for (const SceneDeviceInstance& device : *devices) {
                    identifiers.push_back(device.id);
                }
                return result(transaction, committed, identifiers);
            },
            stop);
    });
}

}  // namespace mirel::scene
