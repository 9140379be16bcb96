// Duplicating the selected device.

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

#include "Mirel/Scene/Devices/SceneProjectCapacityPolicy.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModelSupport.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;
using scene::SceneDeviceInstance;

using device_model_support::deviceFootprint;
using device_model_support::DeviceFootprintPart;
using device_model_support::deviceRequestID;
using device_model_support::landingDeviceMutation;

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
    // The device its first turn finds selected: a commit again after an adoption copies that one,
    // whatever is selected then.
    auto source = std::make_shared<std::optional<std::string>>();
    auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
    performMutation(
        true, {},
        [self, source, landed]() -> MutationWork {
            if (!*source)
                *source = self->validSelectedInstanceID();
            if (!*source) {
                throw ProjectOperationFailure(ProjectOperationFailure::Code::targetDeviceRequired,
                                              "Choose a device before duplicating it.", true, true,
                                              std::nullopt,
                                              "Select a device in the canvas or inspector.");
            }
            scene::DuplicateSceneDeviceIntentRequest request;
            request.projectID = self->projectID_;
            request.expectedRevision = self->currentRevision();
            request.requestID = deviceRequestID("device_duplicate");
            request.sourceInstanceID = **source;
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            // On a write from outside that left the source device as the person sees it, the
            // copy is built on that write inside its transaction; one that changed the source
            // waits for its adoption and copies the device as that write left it.
            return landingDeviceMutation(
                [useCases, request] {
                    return useCases->duplicate.execute(request, {}).changedDeviceIDs;
                },
                [useCases, request] { (void)useCases->duplicate.execute(request, {}); },
                deviceFootprint(self->currentDocument(), self->canonicalDevices(), **source,
                                DeviceFootprintPart::removed),
                **source, DeviceFootprintPart::removed, landed,
                self->collaborators_.mutationQueue.writerOfRevision());
        },
        {}, /*keepsOvertaken=*/false, /*commitsAgainWhenOvertaken=*/true, landed);
}

}  // namespace mirel::workspace
