// Transform previews and commits, colour and layout editing of the selected device.

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutResolver.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModelSupport.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"

namespace mirel::workspace {

using scene::SceneDeviceInstance;

using device_model_support::deviceRequestID;

void WorkspaceDeviceModel::previewSelectedTransform(const scene::SceneDeviceTransform& transform) {
    const auto device = canonicalSelectedDevice();
    if (!device)
        return;
    SceneDeviceInstance candidate = *device;
    candidate.transform = transform;
    try {
        candidate = scene::SceneDeviceValidator::validated(candidate);
    } catch (...) {
        return;
    }
    auto previews = previewTransforms_;
    previews[candidate.id] = candidate.transform;
    setPreviewTransforms(std::move(previews));
}

void WorkspaceDeviceModel::commitSelectedTransform(const scene::SceneDeviceTransform& transform) {
    const auto device = canonicalSelectedDevice();
    if (!device)
        return;
    SceneDeviceInstance candidate = *device;
    candidate.transform = transform;
    try {
        candidate = scene::SceneDeviceValidator::validated(candidate);
    } catch (...) {
        return;
    }
    auto previews = previewTransforms_;
    previews[candidate.id] = candidate.transform;
    setPreviewTransforms(std::move(previews));
    QPointer<WorkspaceDeviceModel> self(this);
    const std::string instanceID = candidate.id;
    commitTransform(instanceID, candidate.transform, [self, instanceID](bool) {
        if (!self)
            return;
        auto remaining = self->previewTransforms_;
        remaining.erase(instanceID);
        self->setPreviewTransforms(std::move(remaining));
    });
}

void WorkspaceDeviceModel::updateSelectedColor(const std::optional<std::string>& colorID) {
    const auto device = canonicalSelectedDevice();
    if (!device || device->colorID == colorID)
        return;
    scene::UpdateSceneDeviceColorRequest request;
    request.projectID = projectID_;
    request.requestID = deviceRequestID("device_color");
    request.instanceID = device->id;
    request.expectedDeviceID = device->deviceID;
    request.colorID = colorID;
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(false, {}, [self, request]() mutable -> MutationWork {
        request.expectedRevision = self->currentRevision();
        const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
        return MutationWork([useCases, request] {
            return useCases->updateColor.execute(request, {}).changedDeviceIDs;
        });
    });
}

void WorkspaceDeviceModel::previewLayout(const scene::SceneDeviceLayoutSettings& settings) {
    std::vector<scene::SceneDeviceLayoutParticipant> participants;
    for (const auto& device : canonicalDevices())
        participants.push_back({device.id, device.transform});
    std::vector<scene::SceneDeviceTransformUpdate> updates;
    try {
        updates = scene::SceneDeviceLayoutResolver::updates(participants, settings);
    } catch (...) {
        present(std::current_exception());
        return;
    }
    std::map<std::string, scene::SceneDeviceTransform> previews;
    for (auto& update : updates)
        previews[update.instanceID] = std::move(update.transform);
    setPreviewTransforms(std::move(previews));
    setLayoutSettings(settings);
}

void WorkspaceDeviceModel::commitLayout(const scene::SceneDeviceLayoutSettings& settings) {
    if (canonicalDevices().size() < 2)
        return;
    previewLayout(settings);
    scene::ApplySceneDeviceLayoutIntentRequest request;
    request.projectID = projectID_;
    request.requestID = deviceRequestID("device_layout");
    request.settings = settings;
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(
        false,
        [self](bool) {
            if (self)
                self->setPreviewTransforms({});
        },
        [self, request]() mutable -> MutationWork {
            request.expectedRevision = self->currentRevision();
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            return MutationWork([useCases, request] {
                return useCases->applyLayout.execute(request, {}).changedDeviceIDs;
            });
        });
}

void WorkspaceDeviceModel::resetLayout() {
    if (isMutating() || canonicalDevices().size() < 2)
        return;
    scene::SceneDeviceLayoutSettings settings = defaultLayoutSettings();
    settings.mode = layoutSettings_.mode;
    commitLayout(settings);
}

}  // namespace mirel::workspace
