#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"

#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasRenderProfile.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Canvas/Assembly/CanvasDocumentUnitScale.h"
#include "Mirel/Canvas/Assembly/DeviceNodeConfigurator.h"
#include "Mirel/Canvas/Assembly/DeviceScreenInstallation.h"
#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"
#include "Mirel/Canvas/Camera/CameraConfigurator.h"
#include "Mirel/Canvas/Devices/DeviceAppearanceState.h"
#include "Mirel/Canvas/Devices/DeviceArticulationState.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentController.h"
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelController.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasRenderTarget.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceRenderAssetLoading.h"
#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderStatus.h"
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadStatus.h"
#include "Mirel/Canvas/Live/WeakOwnerCallback.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/ViewProjection.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationTimelineEvaluator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollTimelineEvaluator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelTimelineEvaluator.h"

namespace mirel::canvas {

struct WorkspaceDeviceSceneCoordinator::LoadedDevice {
    WorkspaceDeviceRenderKey key;
    engine::Node* node = nullptr;  // owned by the scene
    std::unique_ptr<DeviceScreenInstallation> installation;
    std::unique_ptr<DeviceArticulationState> articulation;
    std::unique_ptr<DeviceAppearanceState> appearance;
    std::unique_ptr<WorkspaceDeviceScreenPresenting> screen;
};

namespace {

bool sameOrientation(const std::optional<scene::SceneCameraOrientation>& a,
                     const std::optional<scene::SceneCameraOrientation>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || (a->x == b->x && a->y == b->y && a->z == b->z && a->w == b->w);
}

bool sameLabelPosition(const scene::SceneDirectionalLabelPosition& a,
                       const scene::SceneDirectionalLabelPosition& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace

WorkspaceDeviceSceneServices::WorkspaceDeviceSceneServices() = default;
WorkspaceDeviceSceneServices::~WorkspaceDeviceSceneServices() = default;
WorkspaceDeviceSceneServices::WorkspaceDeviceSceneServices(
    WorkspaceDeviceSceneServices&&) noexcept = default;
WorkspaceDeviceSceneServices& WorkspaceDeviceSceneServices::operator=(
    WorkspaceDeviceSceneServices&&) noexcept = default;

WorkspaceDeviceSceneCoordinator::WorkspaceDeviceSceneCoordinator(
    WorkspaceDeviceSceneServices services)
    : services_(std::move(services)),
      scene_(std::make_unique<engine::Scene>()),
      environment_(std::move(services_.environment)),
      background_(std::move(services_.background)),
      labelController_(std::make_unique<WorkspaceSceneLabelController>()),
      self_(std::make_shared<WorkspaceDeviceSceneCoordinator*>(this)) {}

WorkspaceDeviceSceneCoordinator::~WorkspaceDeviceSceneCoordinator() {
    *self_ = nullptr;
    for (auto& [id, task] : loadTasks_) {
        task.request_stop();
    }
    // The label container and the device states refer to nodes of the scene: drop them first.
    if (labelController_) {
        labelController_->clear();
    }
    loadedDevices_.clear();
    if (environment_) {
        environment_->reset();
    }
    if (background_) {
        background_->reset();
    }
}

void WorkspaceDeviceSceneCoordinator::setStatusObjects(
    WorkspaceDeviceRenderStatus* renderStatus,
    WorkspaceInitialResourceLoadStatus* initialResourceLoadStatus) {
    renderStatus_ = renderStatus;
    initialResourceLoadStatus_ = initialResourceLoadStatus;
}

engine::Node* WorkspaceDeviceSceneCoordinator::deviceNode(const std::string& instanceID) const {
    const auto found = loadedDevices_.find(instanceID);
    return found == loadedDevices_.end() ? nullptr : found->second->node;
}

std::optional<engine::ViewProjection> WorkspaceDeviceSceneCoordinator::viewProjection() const {
    if (view_ == nullptr || cameraNode_ == nullptr) {
        return std::nullopt;
    }
    const engine::Vector2 size = view_->viewportSize();
    if (!(size.x > 0) || !(size.y > 0) || !std::isfinite(size.x) || !std::isfinite(size.y)) {
        return std::nullopt;
    }
    try {
        return engine::ViewProjection::make(*scene_, *cameraNode_, size.x, size.y);
    } catch (...) {
        return std::nullopt;
    }
}

// ---- Render-update protocol ----

void WorkspaceDeviceSceneCoordinator::endRenderUpdate() {
    if (renderUpdateDepth_ < 1) {
        return;
    }
    --renderUpdateDepth_;
    if (renderUpdateDepth_ != 0) {
        return;
    }
    const bool refresh = std::exchange(renderStateRefreshPending_, false);
    const bool display = std::exchange(displayRequestPending_, false);
    if (refresh) {
        refreshRenderState();
    } else if (display) {
        requestDisplay();
    }
}

void WorkspaceDeviceSceneCoordinator::requestDisplay() {
    if (renderUpdateDepth_ > 0) {
        displayRequestPending_ = true;
        return;
    }
    if (view_ != nullptr && !view_->rendersContinuously() && !view_->needsDisplay()) {
        view_->setNeedsDisplay();
    }
}

void WorkspaceDeviceSceneCoordinator::refreshRenderState() {
    if (renderUpdateDepth_ > 0) {
        renderStateRefreshPending_ = true;
        return;
    }
    if (view_ == nullptr) {
        return;
    }
    // Fewer samples while the camera moves keep a software renderer responsive.
    const auto samples =
        currentIsCameraInteracting_ ? engine::Multisampling::x2 : engine::Multisampling::x4;
    if (view_->multisampling() != samples) {
        view_->setMultisampling(samples);
    }
    bool continuous = false;
    if (isDirectPlaybackActive_) {
        continuous = false;
    } else if (currentIsPlaying_ || currentIsCameraInteracting_) {
        continuous = true;
    } else if (background_ && background_->requiresContinuousFrames()) {
        continuous = true;
    } else if (std::any_of(loadedDevices_.begin(), loadedDevices_.end(), [](const auto& entry) {
                   return entry.second->screen && entry.second->screen->isBusy();
               })) {
        continuous = true;
    } else if (camera_.lensEffects.hdr.enabled) {
        continuous = camera_.lensEffects.hdr.exposureAdaptationEnabled;
    }
    if (view_->rendersContinuously() != continuous) {
        view_->setRendersContinuously(continuous);
    }
    requestDisplay();
}

// ---- Construction, update, tear-down ----

void WorkspaceDeviceSceneCoordinator::makeView(WorkspaceCanvasRenderTarget& view,
                                               const WorkspaceDeviceSceneInputs& inputs) {
    view_ = &view;
    selectedDeviceInstanceID_ = inputs.selectedDeviceInstanceID;
    scene_->defaultLightingEnabled = true;
    view.setMultisampling(engine::Multisampling::x4);
    view.setRendersContinuously(false);
    if (background_) {
        background_->renderStateDidChange = weakly(self_, [](WorkspaceDeviceSceneCoordinator& c) {
            c.refreshRenderState();
            c.evaluateInitialResourceSettlement();
        });
    }
    if (environment_) {
        environment_->renderStateDidChange = weakly(self_, [](WorkspaceDeviceSceneCoordinator& c) {
            c.refreshRenderState();
            c.evaluateInitialResourceSettlement();
        });
        environment_->requestRedraw =
            weakly(self_, [](WorkspaceDeviceSceneCoordinator& c) { c.requestDisplay(); });
    }
    beginRenderUpdate();
    if (cameraNode_ == nullptr) {
        // The root holds, in this order: the profile's reflection probe, the devices, the camera.
        WorkspaceCanvasRenderProfile{}.applyReflectionProbe(*scene_);
        auto devices = engine::Node::make(kDevicesNodeName);
        deviceContainerNode_ = &scene_->root().addChild(std::move(devices));
        auto camera = engine::Node::make(kCameraNodeName);
        camera->camera = engine::Camera{};
        cameraNode_ = &scene_->root().addChild(std::move(camera));
    }
    scene_->setPointOfView(cameraNode_);

    applySceneState(inputs, inputs.camera, inputs.orientationOverride, inputs.timelineTime,
                    std::nullopt);
    updateDeviceAppearance(inputs.appearance);
    projectURL_ = inputs.projectURL;
    screenAssetRecords_ = inputs.screenAssetRecordsByID;
    evaluateInitialResourceSettlement();
    updateDeviceTransformTimelinePresentation(inputs.transformTimelinePresentation);
    updateDeviceArticulationTimelinePresentation(inputs.articulationTimelinePresentation);
    timelineScrollProgress_ = inputs.screenScrollProgressByInstanceID;
    synchronizeDevices(inputs.devices);
    labels_ = inputs.labels;
    labelsPosition_ = inputs.labelsPosition;
    synchronizeLabels();
    synchronizeTransformGizmo();
    endRenderUpdate();
}

void WorkspaceDeviceSceneCoordinator::update(const WorkspaceDeviceSceneInputs& inputs) {
    if (view_ == nullptr) {
        return;
    }
    beginRenderUpdate();
    scene::SceneCameraSettings camera = inputs.camera;
    std::optional<scene::SceneCameraOrientation> orientation = inputs.orientationOverride;
    double time = inputs.timelineTime;
    scene::SceneDirectionalLabelPosition labelPosition = inputs.labelsPosition;
    bool transformsChanged = false;
    bool articulationsChanged = false;
    std::optional<double> hostTime;
    if (isDirectPlaybackActive_ && inputs.isPlaying) {
        // Playback frames own the camera, time and device presentation while playing.
        const auto revision = inputs.transformTimelinePresentation.documentRevision;
        if (presentedDocumentRevision_ && *presentedDocumentRevision_ != revision) {
            removeDeviceTransformGuidance();
            transformSession_.reset();
            activePreview_.reset();
            pendingPreview_.reset();
        }
        presentedDocumentRevision_ = revision;
        locallyPreviewedTransformIDs_ =
            inputs.transformTimelinePresentation.locallyPreviewedInstanceIDs;
        locallyPreviewedArticulationIDs_ =
            inputs.articulationTimelinePresentation.locallyPreviewedInstanceIDs;
        camera = camera_;
        orientation = orientationOverride_;
        time = timelineTime_;
        hostTime = playbackHostTime_;
        labelPosition = labelsPosition_;
    } else {
        transformsChanged =
            updateDeviceTransformTimelinePresentation(inputs.transformTimelinePresentation);
        articulationsChanged =
            updateDeviceArticulationTimelinePresentation(inputs.articulationTimelinePresentation);
        timelineScrollProgress_ = inputs.screenScrollProgressByInstanceID;
    }
    const bool selectionChanged = inputs.selectedDeviceInstanceID != selectedDeviceInstanceID_;
    updateSelectedDeviceInstanceID(inputs.selectedDeviceInstanceID);
    applySceneState(inputs, camera, orientation, time, hostTime);
    updateDeviceAppearance(inputs.appearance);
    projectURL_ = inputs.projectURL;
    screenAssetRecords_ = inputs.screenAssetRecordsByID;

    bool screensChanged = false;
    for (const auto& [id, device] : latestDevices_) {
        const auto loaded = loadedDevices_.find(id);
        if (loaded == loadedDevices_.end() || !loaded->second->screen) {
            continue;
        }
        const auto progress = timelineScrollProgress_.find(id);
        screensChanged |= loaded->second->screen->update(
            device, projectURL_, screenAssetRecords_, timelineTime_, currentIsPlaying_,
            currentIsPlaying_ ? playbackHostTime_ : std::nullopt, id == selectedDeviceInstanceID_,
            progress == timelineScrollProgress_.end() ? std::map<std::string, double>{}
                                                      : progress->second);
    }
    if (screensChanged) {
        refreshRenderState();
    }
    evaluateInitialResourceSettlement();

    const bool needsSync = needsDeviceSynchronization(inputs.devices);
    if (needsSync) {
        synchronizeDevices(inputs.devices);
    } else {
        if (transformsChanged) {
            synchronizePresentedDeviceTransforms();
        }
        if (articulationsChanged) {
            synchronizePresentedDeviceArticulations();
        }
    }
    const bool labelsUnchanged = labels_ == inputs.labels;
    if (!sameLabelPosition(labelPosition, labelsPosition_) || needsSync || !labelsUnchanged) {
        if (!needsSync && labelsUnchanged) {
            updateLabelsPosition(labelPosition);
        } else {
            labels_ = inputs.labels;
            labelsPosition_ = labelPosition;
            synchronizeLabels();
        }
    }
    if (needsSync || selectionChanged) {
        synchronizeTransformGizmo();
    }
    evaluateInitialResourceSettlement();
    endRenderUpdate();
}

void WorkspaceDeviceSceneCoordinator::applySceneState(
    const WorkspaceDeviceSceneInputs& inputs, const scene::SceneCameraSettings& camera,
    const std::optional<scene::SceneCameraOrientation>& orientation, double timelineTime,
    std::optional<double> hostTime) {
    const bool all = !hasAppliedSceneState_;
    const bool cameraChanged =
        all || camera != camera_ || !sameOrientation(orientation, orientationOverride_);
    const bool backgroundChanged = all || inputs.background != backgroundSettings_ ||
                                   inputs.backgroundMediaFile != backgroundMediaFile_ ||
                                   inputs.canvasSize != canvasSize_;
    const bool timeChanged = all || timelineTime != timelineTime_;
    const bool playStateChanged = all || inputs.isPlaying != currentIsPlaying_;
    const bool backgroundUpdateNeeded =
        backgroundChanged || (inputs.background.mode == scene::SceneBackgroundMode::video &&
                              (timeChanged || playStateChanged));
    const bool environmentChanged = all || inputs.environment != environmentSettings_ ||
                                    inputs.environmentImageFile != environmentImageFile_ ||
                                    inputs.background != backgroundSettings_;
    const bool interactionChanged =
        all || inputs.isCameraInteracting != currentIsCameraInteracting_;

    camera_ = camera;
    backgroundSettings_ = inputs.background;
    environmentSettings_ = inputs.environment;
    environmentImageFile_ = inputs.environmentImageFile;
    backgroundMediaFile_ = inputs.backgroundMediaFile;
    canvasSize_ = inputs.canvasSize;
    timelineTime_ = timelineTime;
    orientationOverride_ = orientation;
    currentIsPlaying_ = inputs.isPlaying;
    currentIsCameraInteracting_ = inputs.isCameraInteracting;
    hasAppliedSceneState_ = true;

    const bool skyLighting = inputs.background.mode == scene::SceneBackgroundMode::sky &&
                             inputs.background.sky.useAsLighting;
    const bool anyChanged = cameraChanged || backgroundUpdateNeeded || environmentChanged ||
                            timeChanged || playStateChanged || interactionChanged;
    if (!anyChanged) {
        return;
    }
    ++sceneStateApplications_;
    if (cameraChanged) {
        applyCamera();
    }
    if (environmentChanged && environment_) {
        environment_->update(*scene_, environmentSettings_, environmentImageFile_, skyLighting);
    }
    if (backgroundUpdateNeeded && background_) {
        background_->update(*scene_, backgroundSettings_, backgroundMediaFile_, canvasSize_,
                            timelineTime_, currentIsPlaying_, hostTime);
    }
    if (timeChanged && view_ != nullptr) {
        view_->setSceneTime(timelineTime_);
    }
    if ((backgroundChanged || environmentChanged) && !skyLighting && environment_) {
        environment_->reapplyLighting(*scene_);
    }
    if (cameraChanged) {
        updateTransformGizmoArcOctant();
        updateTransformGizmoScale();
    }
    refreshRenderState();
}

void WorkspaceDeviceSceneCoordinator::applyCamera() {
    if (cameraNode_ != nullptr) {
        CameraConfigurator::configure(camera_, orientationOverride_, kCanvasDocumentUnitScale,
                                      *cameraNode_);
    }
}

void WorkspaceDeviceSceneCoordinator::tearDown() {
    isDirectPlaybackActive_ = false;
    for (auto& [id, task] : loadTasks_) {
        task.request_stop();
    }
    tearDownDevices();
    tearDownTransformGizmo();
    currentIsPlaying_ = false;
    currentIsCameraInteracting_ = false;
    if (background_) {
        background_->renderStateDidChange = nullptr;
        background_->reset();
    }
    if (environment_) {
        environment_->renderStateDidChange = nullptr;
        environment_->requestRedraw = nullptr;
        environment_->reset();
    }
    labelController_->clear();
    if (view_ != nullptr) {
        view_->setRendersContinuously(false);
    }
    refreshRenderState();
    initialResourceLoadStatus_ = nullptr;
    view_ = nullptr;
    hasAppliedSceneState_ = false;
}

// ---- Devices ----

bool WorkspaceDeviceSceneCoordinator::needsDeviceSynchronization(
    const std::vector<scene::SceneDeviceInstance>& devices) const {
    if (devices.size() != deviceInstanceOrder_.size()) {
        return true;
    }
    for (std::size_t index = 0; index < devices.size(); ++index) {
        if (devices[index].id != deviceInstanceOrder_[index]) {
            return true;
        }
    }
    if (latestDevices_.size() != devices.size()) {
        return true;
    }
    return std::any_of(devices.begin(), devices.end(), [this](const auto& device) {
        const auto found = latestDevices_.find(device.id);
        return found == latestDevices_.end() || !(found->second == device);
    });
}

void WorkspaceDeviceSceneCoordinator::synchronizeDevices(
    const std::vector<scene::SceneDeviceInstance>& devices) {
    deviceInstanceOrder_.clear();
    for (const auto& device : devices) {
        deviceInstanceOrder_.push_back(device.id);
    }
    std::map<std::string, scene::SceneDeviceInstance> latest;
    for (const auto& device : devices) {
        latest.insert_or_assign(device.id, device);
    }
    latestDevices_ = std::move(latest);
    std::set<std::string> stale;
    for (const auto& [id, loaded] : loadedDevices_) {
        stale.insert(id);
    }
    for (const auto& [id, task] : loadTasks_) {
        stale.insert(id);
    }
    for (const auto& [id, key] : failedKeys_) {
        stale.insert(id);
    }
    for (const auto& id : stale) {
        if (!latestDevices_.contains(id)) {
            removeDevice(id);
        }
    }
    for (const auto& device : devices) {
        synchronizeDevice(latestDevices_.at(device.id));
    }
    refreshRenderState();
    evaluateInitialResourceSettlement();
}

void WorkspaceDeviceSceneCoordinator::synchronizeDevice(
    const scene::SceneDeviceInstance& instance) {
    const auto key = WorkspaceDeviceRenderKey::of(instance);
    const std::string& id = instance.id;
    const auto loaded = loadedDevices_.find(id);
    if (loaded != loadedDevices_.end() && loaded->second->key == key) {
        if (loadingKeys_.contains(id) || failedKeys_.contains(id)) {
            cancelPendingDeviceLoad(id);
        }
        applyTransformToNode(displayedTransform(instance), *loaded->second->node);
        applyDeviceArticulation(instance);
        if (!loaded->second->appearance) {
            loaded->second->appearance =
                std::make_unique<DeviceAppearanceState>(*loaded->second->node);
        }
        loaded->second->appearance->apply(appearance_);
        updateDeviceScreen(instance);
        return;
    }
    const auto loading = loadingKeys_.find(id);
    if (loading != loadingKeys_.end() && loading->second == key) {
        return;
    }
    const auto failed = failedKeys_.find(id);
    if (failed != failedKeys_.end() && failed->second == key) {
        return;
    }
    beginLoading(instance, key);
}

void WorkspaceDeviceSceneCoordinator::beginLoading(const scene::SceneDeviceInstance& instance,
                                                   const WorkspaceDeviceRenderKey& key) {
    const std::string id = instance.id;
    cancelPendingDeviceLoad(id);
    latestDevices_.insert_or_assign(id, instance);
    const WorkspaceCanvasToken token = makeWorkspaceCanvasToken();
    loadingKeys_[id] = key;
    loadTokens_[id] = token;
    renderStatusTokens_[id] = token;
    ++loadStartCount_;
    if (renderStatus_) {
        renderStatus_->beginLoading(id, key, token);
    }
    std::stop_source stop;
    loadTasks_[id] = stop;
    WorkspaceSceneWorkScheduling* scheduler = services_.scheduler;
    WorkspaceDeviceRenderAssetLoading* loader = services_.assetLoader;
    std::weak_ptr<WorkspaceDeviceSceneCoordinator*> weak = self_;
    scheduler->runInBackground([scheduler, loader, weak, id, key, token, stop = stop.get_token()] {
        std::shared_ptr<WorkspaceResolvedDeviceRenderAsset> asset;
        try {
            asset = std::make_shared<WorkspaceResolvedDeviceRenderAsset>(loader->load(key, stop));
        } catch (...) {
            asset.reset();
        }
        scheduler->performOnMainThread([weak, id, key, token, stop, asset] {
            const auto strong = weak.lock();
            if (!strong || *strong == nullptr) {
                return;
            }
            WorkspaceDeviceSceneCoordinator& coordinator = **strong;
            const auto current = coordinator.loadTokens_.find(id);
            if (current == coordinator.loadTokens_.end() || current->second != token) {
                return;  // cancelled or superseded
            }
            if (!asset) {
                coordinator.finishLoadingFailure(id, key, token);
                return;
            }
            const auto latest = coordinator.latestDevices_.find(id);
            if (stop.stop_requested() || coordinator.view_ == nullptr ||
                latest == coordinator.latestDevices_.end() ||
                !(WorkspaceDeviceRenderKey::of(latest->second) == key)) {
                return;
            }
            coordinator.finishLoading(std::move(*asset), id, key, token);
        });
    });
}

void WorkspaceDeviceSceneCoordinator::finishLoading(WorkspaceResolvedDeviceRenderAsset asset,
                                                    const std::string& id,
                                                    const WorkspaceDeviceRenderKey& key,
                                                    WorkspaceCanvasToken token) {
    if (const auto current = loadTokens_.find(id);
        current == loadTokens_.end() || current->second != token) {
        return;
    }
    beginRenderUpdate();
    clearLoadingState(id, token);
    const scene::SceneDeviceInstance instance = latestDevices_.at(id);
    engine::Node& assetNode = *asset.node;
    auto device = std::make_unique<LoadedDevice>();
    device->key = key;
    device->installation =
        std::make_unique<DeviceScreenInstallation>(std::move(asset.node), asset.descriptor);
    auto instanceNode = engine::Node::make(kDeviceNodeNamePrefix + id);
    instanceNode->addChild(device->installation->takePresentationRoot());
    device->articulation =
        std::make_unique<DeviceArticulationState>(assetNode, asset.descriptor.articulations);
    applyTransformToNode(displayedTransform(instance), *instanceNode);
    DeviceNodeConfigurator::applyColor(asset.color, *instanceNode);
    device->appearance = std::make_unique<DeviceAppearanceState>(*instanceNode);
    device->appearance->apply(appearance_);
    if (services_.makeScreenState) {
        device->screen = services_.makeScreenState(
            *device->installation, weakly(self_, [](WorkspaceDeviceSceneCoordinator& c) {
                c.refreshRenderState();
                c.evaluateInitialResourceSettlement();
            }));
    }
    if (device->screen) {
        const auto progress = timelineScrollProgress_.find(id);
        device->screen->update(
            instance, projectURL_, screenAssetRecords_, timelineTime_, currentIsPlaying_,
            currentIsPlaying_ ? playbackHostTime_ : std::nullopt, selectedDeviceInstanceID_ == id,
            progress == timelineScrollProgress_.end() ? std::map<std::string, double>{}
                                                      : progress->second);
    }
    // Swap the models in one step: the old and the new model are never shown together.
    const auto old = loadedDevices_.find(id);
    if (old != loadedDevices_.end()) {
        if (old->second->screen) {
            old->second->screen->reset();
        }
        std::unique_ptr<engine::Node> removed = old->second->node->removeFromParent();
        loadedDevices_.erase(old);
    }
    device->node = &deviceContainerNode_->addChild(std::move(instanceNode));
    loadedDevices_[id] = std::move(device);
    failedKeys_.erase(id);

    applyDeviceArticulation(instance);
    updateDeviceScreen(instance);
    if (renderStatus_) {
        const auto statusToken = renderStatusTokens_.find(id);
        renderStatus_->clear(
            id, key, statusToken != renderStatusTokens_.end() ? statusToken->second : token);
    }
    synchronizeLabels();
    synchronizeTransformGizmo();
    prepareAttachedResources(id);
    evaluateInitialResourceSettlement();
    requestDisplay();
    endRenderUpdate();
}

void WorkspaceDeviceSceneCoordinator::finishLoadingFailure(const std::string& id,
                                                           const WorkspaceDeviceRenderKey& key,
                                                           WorkspaceCanvasToken token) {
    clearLoadingState(id, token);
    const auto latest = latestDevices_.find(id);
    if (latest == latestDevices_.end() || !(WorkspaceDeviceRenderKey::of(latest->second) == key)) {
        return;
    }
    failedKeys_[id] = key;
    if (renderStatus_) {
        renderStatus_->markFailed(id, key, token);
    }
    evaluateInitialResourceSettlement();
}

void WorkspaceDeviceSceneCoordinator::clearLoadingState(const std::string& id,
                                                        WorkspaceCanvasToken token) {
    const auto found = loadTokens_.find(id);
    if (found == loadTokens_.end() || found->second != token) {
        return;
    }
    loadTokens_.erase(found);
    loadingKeys_.erase(id);
    loadTasks_.erase(id);
}

void WorkspaceDeviceSceneCoordinator::cancelPendingDeviceLoad(const std::string& id) {
    clearRenderStatus(id);
    loadTokens_.erase(id);
    if (const auto task = loadTasks_.find(id); task != loadTasks_.end()) {
        task->second.request_stop();
        loadTasks_.erase(task);
    }
    loadingKeys_.erase(id);
    failedKeys_.erase(id);
    preparationTokens_.erase(id);
}

void WorkspaceDeviceSceneCoordinator::clearRenderStatus(const std::string& id) {
    const auto token = renderStatusTokens_.find(id);
    if (token == renderStatusTokens_.end()) {
        return;
    }
    const WorkspaceCanvasToken removed = token->second;
    renderStatusTokens_.erase(token);
    std::optional<WorkspaceDeviceRenderKey> key;
    if (const auto loading = loadingKeys_.find(id); loading != loadingKeys_.end()) {
        key = loading->second;
    } else if (const auto failed = failedKeys_.find(id); failed != failedKeys_.end()) {
        key = failed->second;
    } else if (const auto loaded = loadedDevices_.find(id); loaded != loadedDevices_.end()) {
        key = loaded->second->key;
    } else if (const auto latest = latestDevices_.find(id); latest != latestDevices_.end()) {
        key = WorkspaceDeviceRenderKey::of(latest->second);
    }
    if (key && renderStatus_) {
        renderStatus_->clear(id, *key, removed);
    }
}

void WorkspaceDeviceSceneCoordinator::removeDevice(const std::string& id) {
    discardDeviceTransformState(id);
    clearRenderStatus(id);
    loadTokens_.erase(id);
    if (const auto task = loadTasks_.find(id); task != loadTasks_.end()) {
        task->second.request_stop();
        loadTasks_.erase(task);
    }
    loadingKeys_.erase(id);
    failedKeys_.erase(id);
    preparationTokens_.erase(id);
    if (const auto loaded = loadedDevices_.find(id); loaded != loadedDevices_.end()) {
        if (loaded->second->screen) {
            loaded->second->screen->reset();
        }
        std::unique_ptr<engine::Node> removed = loaded->second->node->removeFromParent();
        loadedDevices_.erase(loaded);
    }
    latestDevices_.erase(id);
}

void WorkspaceDeviceSceneCoordinator::tearDownDevices() {
    std::vector<std::string> tokens;
    for (const auto& [id, token] : renderStatusTokens_) {
        tokens.push_back(id);
    }
    for (const auto& id : tokens) {
        clearRenderStatus(id);
    }
    loadTokens_.clear();
    for (auto& [id, task] : loadTasks_) {
        task.request_stop();
    }
    loadTasks_.clear();
    preparationTokens_.clear();
    loadingKeys_.clear();
    failedKeys_.clear();
    deviceInstanceOrder_.clear();
    latestDevices_.clear();
    timelineTransforms_.clear();
    locallyPreviewedTransformIDs_.clear();
    timelineArticulationValues_.clear();
    timelineScrollProgress_.clear();
    locallyPreviewedArticulationIDs_.clear();
    presentedDocumentRevision_.reset();
    labelController_->clear();
    for (auto& [id, loaded] : loadedDevices_) {
        if (loaded->screen) {
            loaded->screen->reset();
        }
        std::unique_ptr<engine::Node> removed = loaded->node->removeFromParent();
    }
    loadedDevices_.clear();
}

void WorkspaceDeviceSceneCoordinator::prepareAttachedResources(const std::string& id) {
    if (view_ == nullptr) {
        return;
    }
    const WorkspaceCanvasToken token = makeWorkspaceCanvasToken();
    preparationTokens_[id] = token;
    view_->prepare(weakly(self_, [id, token](WorkspaceDeviceSceneCoordinator& c) {
        const auto found = c.preparationTokens_.find(id);
        if (found == c.preparationTokens_.end() || found->second != token || c.view_ == nullptr) {
            return;
        }
        c.preparationTokens_.erase(found);
        c.refreshRenderState();
        c.evaluateInitialResourceSettlement();
    }));
}

void WorkspaceDeviceSceneCoordinator::applyTransformToNode(
    const scene::SceneDeviceTransform& transform, engine::Node& node) {
    DeviceNodeConfigurator::applyTransform(transform, kCanvasDocumentUnitScale, node);
}

std::map<std::string, double> WorkspaceDeviceSceneCoordinator::presentedArticulationValues(
    const scene::SceneDeviceInstance& instance) const {
    if (locallyPreviewedArticulationIDs_.contains(instance.id)) {
        return instance.articulationValues;
    }
    const auto timeline = timelineArticulationValues_.find(instance.id);
    return timeline != timelineArticulationValues_.end() ? timeline->second
                                                         : instance.articulationValues;
}

void WorkspaceDeviceSceneCoordinator::applyDeviceArticulation(
    const scene::SceneDeviceInstance& instance) {
    const auto loaded = loadedDevices_.find(instance.id);
    if (loaded != loadedDevices_.end() && loaded->second->articulation) {
        loaded->second->articulation->apply(presentedArticulationValues(instance));
    }
}

void WorkspaceDeviceSceneCoordinator::updateDeviceScreen(
    const scene::SceneDeviceInstance& instance) {
    const auto loaded = loadedDevices_.find(instance.id);
    if (loaded == loadedDevices_.end() || !loaded->second->screen) {
        return;
    }
    const auto progress = timelineScrollProgress_.find(instance.id);
    const bool changed = loaded->second->screen->update(
        instance, projectURL_, screenAssetRecords_, timelineTime_, currentIsPlaying_,
        currentIsPlaying_ ? playbackHostTime_ : std::nullopt,
        instance.id == selectedDeviceInstanceID_,
        progress == timelineScrollProgress_.end() ? std::map<std::string, double>{}
                                                  : progress->second);
    if (changed) {
        requestDisplay();
    }
}

void WorkspaceDeviceSceneCoordinator::updateDeviceAppearance(
    const scene::SceneDeviceAppearanceSettings& appearance) {
    if (appearance == appearance_) {
        return;
    }
    appearance_ = appearance;
    for (auto& [id, loaded] : loadedDevices_) {
        if (loaded->appearance) {
            loaded->appearance->apply(appearance_);
        }
    }
    requestDisplay();
}

// ---- Timeline presentation and playback ----

bool WorkspaceDeviceSceneCoordinator::updateDeviceTransformTimelinePresentation(
    const WorkspaceDeviceTransformTimelinePresentation& presentation) {
    std::map<std::string, scene::SceneDeviceTransform> transforms;
    for (const auto& evaluation : presentation.evaluations) {
        transforms.insert_or_assign(evaluation.targetInstanceID, evaluation.transform);
    }
    bool answer = false;
    if (presentedDocumentRevision_ &&
        *presentedDocumentRevision_ != presentation.documentRevision) {
        removeDeviceTransformGuidance();
        transformSession_.reset();
        activePreview_.reset();
        pendingPreview_.reset();
        answer = true;
    } else {
        answer = transforms != timelineTransforms_ ||
                 presentation.locallyPreviewedInstanceIDs != locallyPreviewedTransformIDs_;
    }
    presentedDocumentRevision_ = presentation.documentRevision;
    timelineTransforms_ = std::move(transforms);
    locallyPreviewedTransformIDs_ = presentation.locallyPreviewedInstanceIDs;
    return answer;
}

bool WorkspaceDeviceSceneCoordinator::updateDeviceArticulationTimelinePresentation(
    const WorkspaceDeviceArticulationTimelinePresentation& presentation) {
    const bool answer =
        presentation.valuesByInstanceID != timelineArticulationValues_ ||
        presentation.locallyPreviewedInstanceIDs != locallyPreviewedArticulationIDs_;
    timelineArticulationValues_ = presentation.valuesByInstanceID;
    locallyPreviewedArticulationIDs_ = presentation.locallyPreviewedInstanceIDs;
    return answer;
}

void WorkspaceDeviceSceneCoordinator::synchronizePresentedDeviceTransforms() {
    for (const auto& id : deviceInstanceOrder_) {
        const auto latest = latestDevices_.find(id);
        engine::Node* node = deviceNode(id);
        if (latest != latestDevices_.end() && node != nullptr) {
            applyTransformToNode(displayedTransform(latest->second), *node);
        }
    }
    synchronizeLabels();
    synchronizeTransformGizmo();
    requestDisplay();
}

void WorkspaceDeviceSceneCoordinator::synchronizePresentedDeviceArticulations() {
    for (const auto& id : deviceInstanceOrder_) {
        if (const auto latest = latestDevices_.find(id); latest != latestDevices_.end()) {
            applyDeviceArticulation(latest->second);
        }
    }
    requestDisplay();
}

void WorkspaceDeviceSceneCoordinator::synchronizeLabels() {
    engine::Node* node =
        deviceInstanceOrder_.empty() ? nullptr : deviceNode(deviceInstanceOrder_.front());
    if (node != nullptr) {
        labelController_->synchronize(labels_, *node, scene_->root());
        labelController_->applyPosition(labelsPosition_, labels_.levitation);
    } else {
        labelController_->clear();
    }
    requestDisplay();
}

void WorkspaceDeviceSceneCoordinator::updateLabelsPosition(
    const scene::SceneDirectionalLabelPosition& position) {
    labelsPosition_ = position;
    if (labelController_->applyPosition(position, labels_.levitation)) {
        requestDisplay();
    }
}

bool WorkspaceDeviceSceneCoordinator::applyPlaybackFrame(const scene::SceneDocument& document,
                                                         double timeSeconds, bool isPlaying,
                                                         std::optional<double> hostTime) {
    if (!isPlaying) {
        isDirectPlaybackActive_ = false;
    }
    if (!std::isfinite(timeSeconds) || view_ == nullptr || !presentedDocumentRevision_ ||
        *presentedDocumentRevision_ != document.revision) {
        return false;
    }
    std::vector<scene::SceneDeviceTransformEvaluation> transformEvaluations;
    std::vector<scene::SceneDeviceArticulationEvaluation> articulationEvaluations;
    std::vector<scene::SceneDeviceScreenScrollEvaluation> scrollEvaluations;
    try {
        transformEvaluations =
            scene::SceneDeviceTransformTimelineEvaluator::evaluate(document, timeSeconds);
        articulationEvaluations =
            scene::SceneDeviceArticulationTimelineEvaluator::evaluate(document, timeSeconds);
        scrollEvaluations =
            scene::SceneDeviceScreenScrollTimelineEvaluator::evaluate(document, timeSeconds);
    } catch (...) {
        return false;
    }
    const auto cameraEvaluation =
        scene::SceneCameraTimelineEvaluator::evaluate(document, timeSeconds);
    const auto labelPosition =
        scene::SceneDirectionalLabelTimelineEvaluator::evaluate(document, timeSeconds);

    std::map<std::string, scene::SceneDeviceTransform> transforms;
    for (const auto& evaluation : transformEvaluations) {
        transforms.insert_or_assign(evaluation.targetInstanceID, evaluation.transform);
    }
    std::map<std::string, std::map<std::string, double>> articulations;
    for (const auto& evaluation : articulationEvaluations) {
        articulations.insert_or_assign(evaluation.targetInstanceID, evaluation.values);
    }
    std::map<std::string, std::map<std::string, double>> scroll;
    for (const auto& evaluation : scrollEvaluations) {
        scroll.insert_or_assign(evaluation.targetInstanceID,
                                evaluation.verticalProgressByScreenSlotID);
    }
    const bool cameraChanged = cameraEvaluation.settings != camera_ ||
                               !sameOrientation(cameraEvaluation.orientation, orientationOverride_);
    const bool transformsChanged = transforms != timelineTransforms_;
    const bool articulationsChanged = articulations != timelineArticulationValues_;
    const bool labelChanged = !sameLabelPosition(labelPosition, labelsPosition_);

    isDirectPlaybackActive_ = isPlaying;
    camera_ = cameraEvaluation.settings;
    orientationOverride_ = cameraEvaluation.orientation;
    timelineTime_ = timeSeconds;
    playbackHostTime_ = isPlaying ? hostTime : std::nullopt;
    timelineTransforms_ = std::move(transforms);
    timelineArticulationValues_ = std::move(articulations);
    timelineScrollProgress_ = std::move(scroll);
    labelsPosition_ = labelPosition;
    currentIsPlaying_ = isPlaying;
    hasAppliedSceneState_ = true;
    beginRenderUpdate();
    if (backgroundSettings_.mode == scene::SceneBackgroundMode::video && background_) {
        background_->update(*scene_, backgroundSettings_, backgroundMediaFile_, canvasSize_,
                            timeSeconds, isPlaying, playbackHostTime_);
    }
    for (const auto& id : deviceInstanceOrder_) {
        if (const auto latest = latestDevices_.find(id); latest != latestDevices_.end()) {
            updateDeviceScreen(latest->second);
        }
    }
    view_->setSceneTime(timeSeconds);
    if (transformsChanged) {
        for (const auto& id : deviceInstanceOrder_) {
            const auto latest = latestDevices_.find(id);
            engine::Node* node = deviceNode(id);
            if (latest != latestDevices_.end() && node != nullptr) {
                applyTransformToNode(displayedTransform(latest->second), *node);
            }
        }
    }
    if (articulationsChanged) {
        for (const auto& id : deviceInstanceOrder_) {
            if (const auto latest = latestDevices_.find(id); latest != latestDevices_.end()) {
                applyDeviceArticulation(latest->second);
            }
        }
    }
    if (cameraChanged) {
        applyCamera();
    }
    if (transformsChanged) {
        synchronizeLabels();
    } else if (labelChanged) {
        updateLabelsPosition(labelPosition);
    }
    if (transformsChanged) {
        synchronizeTransformGizmo();
    }
    if (cameraChanged) {
        updateTransformGizmoArcOctant();
        updateTransformGizmoScale();
    }
    refreshRenderState();
    requestDisplay();
    endRenderUpdate();
    return true;
}

// ---- Settlement ----

bool WorkspaceDeviceSceneCoordinator::isInitialSceneSettled() const {
    if (!loadTasks_.empty()) {
        return false;
    }
    for (const auto& id : deviceInstanceOrder_) {
        if (!loadedDevices_.contains(id) && !failedKeys_.contains(id)) {
            return false;
        }
    }
    for (const auto& id : deviceInstanceOrder_) {
        const auto loaded = loadedDevices_.find(id);
        if (loaded != loadedDevices_.end()) {
            if (loaded->second->screen && !loaded->second->screen->isCurrentPresentationSettled()) {
                return false;
            }
        } else if (!failedKeys_.contains(id)) {
            return false;
        }
    }
    return hasAppliedSceneState_ && preparationTokens_.empty() &&
           (!background_ || background_->isCurrentContentSettled()) &&
           (!environment_ || environment_->isCurrentContentSettled());
}

void WorkspaceDeviceSceneCoordinator::evaluateInitialResourceSettlement() {
    if (!initialResourceLoadStatus_ || !initialResourceLoadStatus_->isPreparingInitialResources()) {
        return;
    }
    initialResourceLoadStatus_->setSceneResourcesSettled(isInitialSceneSettled());
}

}  // namespace mirel::canvas
