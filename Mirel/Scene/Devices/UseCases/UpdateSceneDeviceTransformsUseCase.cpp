/*
 * Commits several transforms as one `SetDeviceTransforms` payload, so a single expected revision
 * and request ID cover the whole batch.
 */
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceTransformsUseCase.h"

#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

UpdateSceneDeviceTransformsUseCase::UpdateSceneDeviceTransformsUseCase(
    SceneMutationIntentTransacting& transactor)
    : transactor_(transactor) {}

SceneDeviceMutationResult UpdateSceneDeviceTransformsUseCase::execute(
    const UpdateSceneDeviceTransformsRequest& request, std::stop_token stop) const {
    std::vector<std::string> changed;
    changed.reserve(request.updates.size());
    // The list follows the order of the updates and keeps repeats: updates for A, B, A give A, B,
    // A. An empty batch gives an empty list and is still handed on.
    for (const SceneDeviceTransformUpdate& update : request.updates) {
        changed.push_back(update.instanceID);
    }
    return SceneDeviceMutationExecutor::execute(
        request.projectID, request.expectedRevision, request.requestID, request.author,
        SceneOperationPayload::SetDeviceTransforms{request.updates}, changed, transactor_,
        std::move(stop));
}

}  // namespace mirel::scene
