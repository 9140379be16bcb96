#include "Mirel/Scene/Devices/UseCases/AddSceneDeviceIntentUseCase.h"

#include <vector>

#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceCatalogLookup.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentSupport.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

JSONValue AddSceneDeviceIntentUseCase::Intent::toJSON() const {
    JSONObject object{{"selection", selection.toJSON()}};
    if (transform) {
        object.set("transform", transform->toJSON());
    }
    return object;
}

SceneDeviceMutationResult AddSceneDeviceIntentUseCase::execute(
    const AddSceneDeviceIntentRequest& request, std::stop_token stop) const {
    using namespace SceneDeviceMutationExecutor;
    return mappingFailures([&] {
        validateRequest(request.projectID, request.expectedRevision, request.requestID);
        const std::string instanceID = SceneDeviceIntentSupport::newInstanceID(request.requestID);

        const Intent intent{
            installedSelection(request.deviceID, request.variantID, request.colorID,
                               ResourceAccessOperation::addDevice, request.requestID, stop),
            request.transform};

        validateCandidate(
            intent.selection.device(instanceID,
                                    request.transform.value_or(SceneDeviceTransform::identity())),
            stop);

        const SceneMutationTransactionKey key{request.projectID, kContractIdentifier,
                                              SceneMutationContract::kContractMajor,
                                              request.requestID};
        return transactSceneMutation<SceneDeviceMutationResult>(
            transactor_, key, request.expectedRevision, request.author, intent,
            [&intent, &instanceID](const SceneDocument& current) {
                SceneDeviceTransform transform = SceneDeviceTransform::identity();
                if (intent.transform) {
                    transform = *intent.transform;
                } else if (const auto devices = SceneDeviceProjection::sharedDevices(current);
                           !devices->empty()) {
                    transform = devices->back().transform;
                }
                return std::vector<SceneOperationPayload>{
                    SceneOperationPayload::AddDevice{SceneDeviceValidator::validated(
                        intent.selection.device(instanceID, transform))}};
            },
            [&instanceID](const SceneDocument& committed,
                          const SceneMutationTransactionResult& transaction) {
                return result(transaction, committed, {instanceID});
            },
            stop);
    });
}

}  // namespace mirel::scene
