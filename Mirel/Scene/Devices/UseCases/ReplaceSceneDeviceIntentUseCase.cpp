/*
 * Swaps the catalog model of an existing device. The slow catalog work, meaning install, choice
 * and candidate check, comes before the transaction, and its outcome is frozen in the intent. The
 * transaction then combines that choice with the target's identifier and transform as they stand
 * in the current document.
 */
#include "Mirel/Scene/Devices/UseCases/ReplaceSceneDeviceIntentUseCase.h"

#include <vector>

#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceCatalogLookup.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentSupport.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

JSONValue ReplaceSceneDeviceIntentUseCase::Intent::toJSON() const {
    return JSONObject{{"targetInstanceID", JSONValue(targetInstanceID)},
                      {"selection", selection.toJSON()}};
}

SceneDeviceMutationResult ReplaceSceneDeviceIntentUseCase::execute(
    const ReplaceSceneDeviceIntentRequest& request, std::stop_token stop) const {
    using namespace SceneDeviceMutationExecutor;
    return mappingFailures([&] {
        validateRequest(request.projectID, request.expectedRevision, request.requestID);
        // The intent holds the resolved choice, not the raw request: if the variant is left open
        // and the default is "a", the intent says "a". A later change of the catalog default can
        // therefore make the same request yield a different intent.
        const Intent intent{
            request.targetInstanceID,
            installedSelection(request.deviceID, request.variantID, request.colorID,
                               ResourceAccessOperation::replaceDevice, request.requestID, stop)};

        // The candidate stands at the identity; it checks the target identifier and the choice.
        validateCandidate(
            intent.selection.device(request.targetInstanceID, SceneDeviceTransform::identity()),
            stop);

        const SceneMutationTransactionKey key{request.projectID, kContractIdentifier,
                                              SceneMutationContract::kContractMajor,
                                              request.requestID};
        // Both callbacks hold the intent by reference, so they must not be kept beyond this call.
        return transactSceneMutation<SceneDeviceMutationResult>(
            transactor_, key, request.expectedRevision, request.author, intent,
            [&intent](const SceneDocument& current) {
                // The target's transform is known only here, so the device is validated a second
                // time with its real place; the earlier check used the identity. The catalog check
                // is not repeated.
                const SceneDeviceInstance target =
                    SceneDeviceIntentSupport::device(intent.targetInstanceID, current);
                return std::vector<SceneOperationPayload>{SceneOperationPayload::ReplaceDevice{
                    target.id, SceneDeviceValidator::validated(
                                   intent.selection.device(target.id, target.transform))}};
            },
            [&intent](const SceneDocument& committed,
                      const SceneMutationTransactionResult& transaction) {
                return result(transaction, committed, {intent.targetInstanceID});
            },
            stop);
    });
}

}  // namespace mirel::scene
