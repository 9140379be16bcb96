/*
 * Turns a removal request into one operation and hands it to the shared executor, which carries
 * out the rest.
 */
#include "Mirel/Scene/Devices/UseCases/RemoveSceneDeviceUseCase.h"

#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

RemoveSceneDeviceUseCase::RemoveSceneDeviceUseCase(SceneMutationIntentTransacting& transactor)
    : transactor_(transactor) {}

SceneDeviceMutationResult RemoveSceneDeviceUseCase::execute(const RemoveSceneDeviceRequest& request,
                                                            std::stop_token stop) const {
    // No document or catalog is consulted first, since removal needs neither an install nor a
    // catalog choice. The identifier goes in twice, as the operation's target and in a separate
    // list.
    return SceneDeviceMutationExecutor::execute(
        request.projectID, request.expectedRevision, request.requestID, request.author,
        SceneOperationPayload::RemoveDevice{request.instanceID}, {request.instanceID}, transactor_,
        std::move(stop));
}

}  // namespace mirel::scene
