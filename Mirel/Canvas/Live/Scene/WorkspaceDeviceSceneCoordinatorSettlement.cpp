// Reports when the scene's initial resources have settled.

#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"

#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentController.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinatorInternals.h"
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadStatus.h"

namespace mirel::canvas {

// Settled means that nothing is left to wait for, not that everything succeeded: a device whose id
// is in failedKeys_ counts as done, so one broken model cannot hold the answer at false.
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
    // An absent background or environment counts as settled. Before the first scene state is
    // applied the answer stays false, since an empty device list would otherwise pass both loops
    // at once.
    return hasAppliedSceneState_ && preparationTokens_.empty() &&
           (!background_ || background_->isCurrentContentSettled()) &&
           (!environment_ || environment_->isCurrentContentSettled());
}

bool WorkspaceDeviceSceneCoordinator::isAwaitingScreenFrames() const {
    // Under the loading overlay no picture is seen, so none is held back: the frames drawn while
    // the screens load build the devices' shaders and upload their resources meanwhile.
    if (currentIsPlaying_ ||
        (initialResourceLoadStatus_ && initialResourceLoadStatus_->isPreparingInitialResources())) {
        return false;
    }
    // One waiting screen is enough to hold the picture back; devices without a screen are skipped.
    for (const auto& [id, device] : loadedDevices_) {
        if (device->screen && device->screen->isAwaitingVideoFrame()) {
            return true;
        }
    }
    return false;
}

void WorkspaceDeviceSceneCoordinator::setInitialSettledFrameAwaited(bool awaited) {
    if (givenInitialResourceLoadStatus_) {
        givenInitialResourceLoadStatus_->setSettledFramePresentationAwaited(awaited);
    }
}

void WorkspaceDeviceSceneCoordinator::initialSettledFramePresented() {
    if (givenInitialResourceLoadStatus_) {
        givenInitialResourceLoadStatus_->settledFramePresented();
    }
}

bool WorkspaceDeviceSceneCoordinator::isPreparingInitialResources() const {
    return initialResourceLoadStatus_ && initialResourceLoadStatus_->isPreparingInitialResources();
}

// Reports unsettled results as well as settled ones, so the status can go back to waiting while it
// is still preparing. Once preparation is over, later loads no longer reach it from here.
void WorkspaceDeviceSceneCoordinator::evaluateInitialResourceSettlement() {
    if (!initialResourceLoadStatus_ || !initialResourceLoadStatus_->isPreparingInitialResources()) {
        return;
    }
    initialResourceLoadStatus_->setSceneResourcesSettled(isInitialSceneSettled());
}

}  // namespace mirel::canvas
