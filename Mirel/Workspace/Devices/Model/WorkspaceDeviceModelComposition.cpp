// Applying a composition from the device library to the scene.

#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace mirel::workspace {

void WorkspaceDeviceModel::applyComposition(const catalog::DeviceSceneResourceSummary& resource,
                                            Completion completion) {
    setPreviewTrims({});
    setPreviewAudio({});
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(
        false, std::move(completion),
        [self, resource]() -> MutationWork {
            catalog::ApplyDeviceSceneResourceRequest request;
            request.projectID = self->projectID_;
            request.expectedRevision = self->currentRevision();
            request.requestID = "scene_resource_apply_" + support::makeLowercaseUUIDString();
            request.resourceID = resource.id;
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            return
                [install = self->installation(
                     resource.id, scene::ResourceAccessOperation::applyResource, request.requestID),
                 useCases, request] {
                    install();
                    useCases->applySceneResource.execute(request, {});
                    return std::vector<std::string>();
                };
        },
        [self](const std::vector<std::string>&) {
            self->setPreviewTransforms({});
            self->setPreviewTrims({});
            self->setPreviewAudio({});
            self->selection_->clear();
        });
}

}  // namespace mirel::workspace
