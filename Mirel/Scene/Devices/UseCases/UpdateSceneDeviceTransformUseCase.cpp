/*
 * Packs one instance's new transform into a `SetDeviceTransform` payload and hands it to the
 * shared executor with the transactor.
 */
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceTransformUseCase.h"

#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

UpdateSceneDeviceTransformUseCase::UpdateSceneDeviceTransformUseCase(
    SceneMutationIntentTransacting& transactor)
    : transactor_(transactor) {}

SceneDeviceMutationResult UpdateSceneDeviceTransformUseCase::execute(
    const UpdateSceneDeviceTransformRequest& request, std::stop_token stop) const {
    // Nothing is checked before this call, and the one-element list names the instance that the
    // operation changes.
    return SceneDeviceMutationExecutor::execute(
        request.projectID, request.expectedRevision, request.requestID, request.author,
        SceneOperationPayload::SetDeviceTransform{request.instanceID, request.transform},
        {request.instanceID}, transactor_, std::move(stop));
}

}  // namespace mirel::scene
