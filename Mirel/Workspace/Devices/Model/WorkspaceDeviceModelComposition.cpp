// Applying a composition from the device library to the scene.

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModelSupport.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace mirel::workspace {

using device_model_support::EditedPart;
using device_model_support::EditedPartReading;

void WorkspaceDeviceModel::applyComposition(const catalog::DeviceSceneResourceSummary& resource,
                                            Completion completion) {
    setPreviewTrims({});
    setPreviewAudio({});
    QPointer<WorkspaceDeviceModel> self(this);
    // A composition writes every device, the camera and every clip that animates them: those that
    // move a device or the camera, and those that open or scroll a device it replaces or removes.
    const EditedPartReading part = [](const scene::SceneDocument& document) {
        EditedPart written;
        written.devices = scene::SceneDeviceProjection::devices(document);
        for (const scene::SceneAnimationClipRecord& record : document.animationClips)
            if (record.cachedCameraClip || record.cachedDeviceTransformClip ||
                record.cachedDeviceArticulationClip || record.cachedDeviceScreenScrollClip)
                written.clips.push_back(record);
        written.other = scene::SceneCameraProjection::settings(document).toJSON();
        return written;
    };
    auto seen = std::make_shared<std::optional<EditedPart>>(
        device_model_support::partSeen(isMutating(), part, currentDocument()));
    auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
    performMutation(
        false, std::move(completion),
        [self, resource, part, seen, landed]() -> MutationWork {
            catalog::ApplyDeviceSceneResourceRequest request;
            request.projectID = self->projectID_;
            request.expectedRevision = self->currentRevision();
            request.requestID = "scene_resource_apply_" + support::makeLowercaseUUIDString();
            request.resourceID = resource.id;
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            // Refused, and told, where a write from outside changed the scene's devices, their
            // motion or the camera since the person saw them.
            return device_model_support::landingEdit(
                *seen, self->currentDocument(), part,
                [install = self->installation(
                     resource.id, scene::ResourceAccessOperation::applyResource, request.requestID),
                 useCases, request] {
                    install();
                    useCases->applySceneResource.execute(request, {});
                    return std::vector<std::string>();
                },
                // On a write from outside that left the devices, their motion and the camera as
                // the person saw them, the composition is applied on that write inside its
                // transaction; the resource is installed already.
                [useCases, request](const scene::SceneDocument&) -> std::function<void()> {
                    return [useCases, request] {
                        (void)useCases->applySceneResource.execute(request, {});
                    };
                },
                landed, self->collaborators_.mutationQueue.writerOfRevision(),
                self->outsideWriter());
        },
        [self](const std::vector<std::string>&) {
            self->setPreviewTransforms({});
            self->setPreviewTrims({});
            self->setPreviewAudio({});
            self->selection_->clear();
        },
        /*keepsOvertaken=*/false, /*commitsAgainWhenOvertaken=*/true, landed);
}

}  // namespace mirel::workspace
