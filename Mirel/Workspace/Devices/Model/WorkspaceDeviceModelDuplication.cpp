// Duplicating the selected device.

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

#include "Mirel/Scene/Devices/SceneProjectCapacityPolicy.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModelSupport.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;
using scene::SceneDeviceInstance;

using device_model_support::deviceRequestID;

bool WorkspaceDeviceModel::canDuplicate() const {
    if (isMutating())
        return false;
    const std::optional<std::string> source = validSelectedInstanceID();
    if (!source)
        return false;
    const std::vector<SceneDeviceInstance> current = canonicalDevices();
    std::vector<SceneDeviceInstance> proposed = current;
    for (const auto& device : current)
        if (device.id == *source)
            proposed.push_back(device);
    try {
        scene::SceneProjectCapacityPolicy::validateTransition(current, proposed);
    } catch (...) {
        return false;
    }
    return true;
}

void WorkspaceDeviceModel::duplicateSelected() {
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(
        true, {},
        [self]() -> MutationWork {
            const std::optional<std::string> source = self->validSelectedInstanceID();
            if (!source) {
                throw ProjectOperationFailure(ProjectOperationFailure::Code::targetDeviceRequired,
                                              "Choose a device before duplicating it.", true, true,
                                              std::nullopt,
                                              "Select a device in the canvas or inspector.");
            }
            scene::DuplicateSceneDeviceIntentRequest request;
            request.projectID = self->projectID_;
            request.expectedRevision = self->currentRevision();
            request.requestID = deviceRequestID("device_duplicate");
            request.sourceInstanceID = *source;
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            return MutationWork([useCases, request] {
                return useCases->duplicate.execute(request, {}).changedDeviceIDs;
            });
        },
        {}, /*keepsOvertaken=*/false, /*commitsAgainWhenOvertaken=*/true);
}

}  // namespace mirel::workspace
