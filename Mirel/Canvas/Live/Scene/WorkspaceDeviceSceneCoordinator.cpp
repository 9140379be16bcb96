/*
 * Keeps one engine scene in step with the workspace's inputs and decides when the view redraws.
 * makeView attaches a view and builds the root nodes; update then compares new inputs with the
 * stored copies, so that unchanged parts are mostly left alone; tearDown detaches the view again.
 * makeView and update run inside a render-update bracket, where redraw requests are only flagged
 * and go out together at its end. During direct playback, update keeps the camera and time last
 * stored instead of taking them from the inputs.
 */
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"

#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasRenderProfile.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Canvas/Assembly/CanvasDocumentUnitScale.h"
#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"
#include "Mirel/Canvas/Camera/CameraConfigurator.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentController.h"
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelController.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasRenderTarget.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinatorInternals.h"
#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderStatus.h"
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadStatus.h"
#include "Mirel/Canvas/Live/WeakOwnerCallback.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/ViewProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/MainThread.h"

namespace mirel::canvas {

using scene_coordinator::sameLabelPosition;
using scene_coordinator::sameOrientation;

WorkspaceDeviceSceneServices::WorkspaceDeviceSceneServices() = default;
WorkspaceDeviceSceneServices::~WorkspaceDeviceSceneServices() = default;
WorkspaceDeviceSceneServices::WorkspaceDeviceSceneServices(
    WorkspaceDeviceSceneServices&&) noexcept = default;
WorkspaceDeviceSceneServices& WorkspaceDeviceSceneServices::operator=(
    WorkspaceDeviceSceneServices&&) noexcept = default;

// services_ must be declared before environment_ and background_ in the class: members initialise
// in declaration order, and these two are moved out of it. self_ is a shared box holding this
// object's address, through which the callbacks reach the coordinator.
WorkspaceDeviceSceneCoordinator::WorkspaceDeviceSceneCoordinator(
    WorkspaceDeviceSceneServices services)
    : services_(std::move(services)),
      scene_(std::make_unique<engine::Scene>()),
      environment_(std::move(services_.environment)),
      background_(std::move(services_.background)),
      labelController_(std::make_unique<WorkspaceSceneLabelController>()),
      self_(std::make_shared<WorkspaceDeviceSceneCoordinator*>(this)) {}

// The shared box is emptied before anything else, so whoever still holds it finds no coordinator
// instead of one that is half destroyed.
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
    // The scene's pictures and meshes (tens of megabytes) are freed on a worker, once nothing
    // here refers to the scene any more: the workspace's window closes without waiting for it.
    labelController_.reset();
    background_.reset();
    environment_.reset();
    // The camera and device container pointers refer to nodes the scene owns, so they are cleared
    // before the scene is handed away.
    cameraNode_ = nullptr;
    deviceContainerNode_ = nullptr;
    transformGizmoNode_ = nullptr;
    guidanceNodes_.clear();
    if (scene_) {
        // Holding the scene in a shared_ptr keeps the lambda copyable, which a captured unique_ptr
        // would not. Resetting it in the body gives up the reference while the task runs, not
        // whenever the callable happens to be destroyed.
        support::detail::runOnWorker([scene = std::shared_ptr<engine::Scene>(
                                          std::move(scene_))]() mutable { scene.reset(); });
    }
}

// The initial-load status is stored twice: tearDown clears the working pointer, and makeView
// restores it from the given one, so a rebuilt view reports to the same object.
void WorkspaceDeviceSceneCoordinator::setStatusObjects(
    WorkspaceDeviceRenderStatus* renderStatus,
    WorkspaceInitialResourceLoadStatus* initialResourceLoadStatus) {
    renderStatus_ = renderStatus;
    initialResourceLoadStatus_ = initialResourceLoadStatus;
    givenInitialResourceLoadStatus_ = initialResourceLoadStatus;
}

// Looks only at devices already in loadedDevices_, so callers must expect null for any other id.
engine::Node* WorkspaceDeviceSceneCoordinator::deviceNode(const std::string& instanceID) const {
    const auto found = loadedDevices_.find(instanceID);
    return found == loadedDevices_.end() ? nullptr : found->second->node;
}

std::optional<engine::ViewProjection> WorkspaceDeviceSceneCoordinator::viewProjection() const {
    if (view_ == nullptr || cameraNode_ == nullptr) {
        return std::nullopt;
    }
    const engine::Vector2 size = view_->viewportSize();
    // The form !(x > 0) rejects zero, negative and NaN sizes alike, which leaves infinity for the
    // isfinite tests. A view of 0 by 600 points therefore has no projection.
    if (!(size.x > 0) || !(size.y > 0) || !std::isfinite(size.x) || !std::isfinite(size.y)) {
        return std::nullopt;
    }
    // A projection that cannot be built looks the same to the caller as a missing view: both give
    // an empty result.
    try {
        return engine::ViewProjection::make(*scene_, *cameraNode_, size.x, size.y);
    } catch (...) {
        return std::nullopt;
    }
}

// ---- Render-update protocol ----

void WorkspaceDeviceSceneCoordinator::endRenderUpdate() {
    // A call without a matching begin is ignored, so the depth cannot go below zero. Inner
    // brackets only lower the depth; the outermost one sends the requests.
    if (renderUpdateDepth_ < 1) {
        return;
    }
    --renderUpdateDepth_;
    if (renderUpdateDepth_ != 0) {
        return;
    }
    // The depth is already 0 and both flags are cleared before acting, so the calls below take
    // effect instead of being deferred again. A refresh ends with a display request of its own:
    // with both flags set, one refresh covers both.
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
    // A view that draws continuously or is already marked will draw anyway, so it is not marked
    // again.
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
    // The policy goes first because requestDisplay asks whether the view draws continuously. When
    // the policy has just switched the view back to on-demand drawing, the request then still
    // marks it for a last frame.
    applyRenderPolicy();
    requestDisplay();
}

void WorkspaceDeviceSceneCoordinator::partStateDidChange(bool pictureChanged) {
    // Under the loading overlay a part settling with nothing new to show (a video that failed)
    // is drawn too: the overlay waits for a frame of the settled scene.
    if (pictureChanged || isPreparingInitialResources()) {
        refreshRenderState();
    } else if (view_ != nullptr) {
        // With no new picture only the policy is worked out again, since a video that starts or
        // stops can change the need for continuous frames. Unlike a refresh, this is not deferred
        // by an open bracket.
        applyRenderPolicy();
    }
}

// Needs view_ to be set; the callers test for it. The setters are reached only when a value
// differs from what the view reports.
void WorkspaceDeviceSceneCoordinator::applyRenderPolicy() {
    // Fewer samples while the camera moves keep a software renderer responsive.
    const auto samples =
        currentIsCameraInteracting_ ? engine::Multisampling::x2 : engine::Multisampling::x4;
    if (view_->multisampling() != samples) {
        view_->setMultisampling(samples);
    }
    bool continuous = false;
    // The first matching branch decides. Direct playback comes first and keeps the view on demand
    // even while currentIsPlaying_ is set, because the playback frames drive the scene then.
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
        // HDR by itself does not need a running view; exposure adaptation does, as it develops
        // from frame to frame.
        continuous = camera_.lensEffects.hdr.exposureAdaptationEnabled;
    }
    if (view_->rendersContinuously() != continuous) {
        view_->setRendersContinuously(continuous);
    }
}

// ---- Construction, update, tear-down ----

void WorkspaceDeviceSceneCoordinator::makeView(WorkspaceCanvasRenderTarget& view,
                                               const WorkspaceDeviceSceneInputs& inputs) {
    view_ = &view;
    initialResourceLoadStatus_ = givenInitialResourceLoadStatus_;
    selectedDeviceInstanceID_ = inputs.selectedDeviceInstanceID;
    scene_->defaultLightingEnabled = true;
    view.setMultisampling(engine::Multisampling::x4);
    view.setRendersContinuously(false);
    if (background_) {
        // takePictureChange answers for the time since it was last asked, so it is called once per
        // report and its answer passed on.
        background_->renderStateDidChange = weakly(self_, [](WorkspaceDeviceSceneCoordinator& c) {
            c.partStateDidChange(!c.background_ || c.background_->takePictureChange());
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
    // From here to endRenderUpdate the many steps of the first build lead to at most one refresh.
    beginRenderUpdate();
    // The guard keeps a second makeView on the same coordinator from adding another camera, device
    // container and probe to the root while the first ones are in place.
    if (cameraNode_ == nullptr) {
        // The root holds, in this order: the profile's reflection probe, the devices, the camera.
        WorkspaceCanvasRenderProfile{}.applyReflectionProbe(*scene_);
        auto devices = engine::Node::make(kDevicesNodeName);
        deviceContainerNode_ = &scene_->root().addChild(std::move(devices));
        auto camera = engine::Node::make(kCameraNodeName);
        camera->camera = engine::Camera{};
        cameraNode_ = &scene_->root().addChild(std::move(camera));
    }
    // Set on each build and not just the first, because tearDown takes the point of view away.
    scene_->setPointOfView(cameraNode_);

    applySceneState(inputs, inputs.camera, inputs.orientationOverride, inputs.timelineTime,
                    std::nullopt);
    updateDeviceAppearance(inputs.appearance);
    projectURL_ = inputs.projectURL;
    screenAssetRecords_ = inputs.screenAssetRecordsByID;
    evaluateInitialResourceSettlement();
    // The results of these two calls can be ignored: synchronizeDevices runs below whether or not
    // the presentations changed.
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
        // Playback frames own the camera, time and device presentation while playing. A new
        // revision keeps an open drag and a drag's save in flight, as when paused.
        presentedDocumentRevision_ = inputs.transformTimelinePresentation.documentRevision;
        locallyPreviewedTransformIDs_ =
            inputs.transformTimelinePresentation.locallyPreviewedInstanceIDs;
        locallyPreviewedArticulationIDs_ =
            inputs.articulationTimelinePresentation.locallyPreviewedInstanceIDs;
        // The stored values stand in for the inputs, so applySceneState finds the camera and time
        // unchanged. If playback has reached 3.2 s and the inputs still say 2.0 s, the scene stays
        // at 3.2 s instead of jumping back.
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
    // Compared before the next call is given the new id; afterwards the old selection could no
    // longer be told apart.
    const bool selectionChanged = inputs.selectedDeviceInstanceID != selectedDeviceInstanceID_;
    updateSelectedDeviceInstanceID(inputs.selectedDeviceInstanceID);
    applySceneState(inputs, camera, orientation, time, hostTime);
    updateDeviceAppearance(inputs.appearance);
    projectURL_ = inputs.projectURL;
    screenAssetRecords_ = inputs.screenAssetRecordsByID;

    // The |= below calls update on each loaded screen, whereas a short-circuiting || would skip
    // the remaining screens after the first that reports a change.
    bool screensChanged = false;
    for (const auto& [id, device] : latestDevices_) {
        const auto loaded = loadedDevices_.find(id);
        if (loaded == loadedDevices_.end() || !loaded->second->screen) {
            continue;
        }
        // timelineTime_ and currentIsPlaying_ were stored by applySceneState, so this loop has to
        // follow it. Only the selected device may play audio, and a device without scroll progress
        // gets an empty map.
        const auto progress = timelineScrollProgress_.find(id);
        // The effective host time: the playback frames' while they drive the scene, else none.
        screensChanged |= loaded->second->screen->update(
            device, projectURL_, screenAssetRecords_, timelineTime_, currentIsPlaying_, hostTime,
            id == selectedDeviceInstanceID_,
            progress == timelineScrollProgress_.end() ? std::map<std::string, double>{}
                                                      : progress->second);
    }
    if (screensChanged) {
        refreshRenderState();
    }
    evaluateInitialResourceSettlement();

    // A full synchronisation takes the place of the two narrower ones, which run only when the
    // device list needs no work.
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
    // A label that merely moved takes the cheaper position update; changed labels or
    // resynchronised devices need the full pass. During direct playback labelPosition equals the
    // stored one, so position alone never triggers this.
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
    // Asked a second time because the synchronisation above may have changed which devices the
    // initial load is waiting for.
    evaluateInitialResourceSettlement();
    endRenderUpdate();
}

// Works in a fixed order: compare, store, then act. The flags must all be computed before the
// fields are overwritten, or everything would compare equal, and the fields must be stored before
// the steps below, which read them and not the inputs.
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
    // Time and play state matter to the background only in video mode: moving from 1.0 s to 1.5 s
    // updates a video but leaves a background of another mode alone.
    const bool backgroundUpdateNeeded =
        backgroundChanged || (inputs.background.mode == scene::SceneBackgroundMode::video &&
                              (timeChanged || playStateChanged));
    // Background settings count as an environment change too, because a sky background can also
    // light the scene.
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
    // Inputs equal to the stored state end here, without a counted application or a redraw.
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
    // The background is updated after the environment, so the environment's lighting is applied
    // once more at the end. With a sky that serves as lighting this is left out, and the sky's
    // light stays.
    if ((backgroundChanged || environmentChanged) && !skyLighting && environment_) {
        environment_->reapplyLighting(*scene_);
    }
    // The gizmo's arc octant and scale are worked out again only after applyCamera has configured
    // the camera node.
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

// Detaches the view but keeps the scene and the part objects, so makeView can be called again on
// the same coordinator.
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
        // The callback is removed before the reset, so a state change reported during the reset
        // does not call back into a coordinator that is partly torn down.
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
    // This has to come before view_ is cleared, since a refresh without a view does nothing. The
    // interaction flag is already false, so sampling returns to x4.
    refreshRenderState();
    initialResourceLoadStatus_ = nullptr;
    // The view is left with nothing to show until it is built again.
    scene_->setPointOfView(nullptr);
    view_ = nullptr;
    // Makes the next applySceneState treat everything as changed. The parts were reset, so inputs
    // equal to the stored settings must still be applied to them in full.
    hasAppliedSceneState_ = false;
}

}  // namespace mirel::canvas
