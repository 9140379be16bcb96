// Device node synchronisation of the canvas coordinator: loading, swapping and removing device
// models.

#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"

#include <algorithm>

#include "Mirel/Canvas/Assembly/CanvasDocumentUnitScale.h"
#include "Mirel/Canvas/Assembly/DeviceNodeConfigurator.h"
#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelController.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasRenderTarget.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceRenderAssetLoading.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinatorInternals.h"
#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderStatus.h"
#include "Mirel/Canvas/Live/WeakOwnerCallback.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Support/PerformanceTrace.h"

namespace mirel::canvas {

// Keeps one model per device id in step with the workspace's device list. The check here decides
// whether the list differs from the last one applied, by length, order or any instance value;
// synchronizeDevices then drops what left the list and either updates a device in place or starts
// a load for its new render key. Loads run on a worker and return to the main thread, where a
// per-load token decides whether the result still counts. The installed model, the load in
// progress and the last failed key live in separate maps under the same id, so an old model can
// stay on screen while its successor loads.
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
    // Catches a repeated id: a list holding "a" twice gives an order of length 2 but one map
    // entry, so such a list is synchronized again even when nothing else changed.
    if (latestDevices_.size() != devices.size()) {
        return true;
    }
    return std::any_of(devices.begin(), devices.end(), [this](const auto& device) {
        const auto found = latestDevices_.find(device.id);
        return found == latestDevices_.end() || !(found->second == device);
    });
}

// Replaces the known devices first and removes second, because removal is decided by absence from
// the new map. Ends with the render refresh and the settlement check once all devices are handled.
void WorkspaceDeviceSceneCoordinator::synchronizeDevices(
    const std::vector<scene::SceneDeviceInstance>& devices) {
    deviceInstanceOrder_.clear();
    for (const auto& device : devices) {
        deviceInstanceOrder_.push_back(device.id);
    }
    std::map<std::string, scene::SceneDeviceInstance> latest;
    for (const auto& device : devices) {
        // With a repeated id the later entry wins, and the loop below reads the instance back from
        // this map, so both passes apply the same values.
        latest.insert_or_assign(device.id, device);
    }
    latestDevices_ = std::move(latest);
    // Candidates are gathered in a set of their own because removeDevice erases from the very maps
    // being walked here. Devices that are still loading or have failed may have no installed
    // model, so those maps are searched too; otherwise a deleted device would leave its load
    // running or its failure remembered.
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

// Picks one of four outcomes by render key: update the installed model in place, wait for a load
// of the same key, leave a failed key alone, or start a load. Position, articulation and screen
// are reapplied in place when the key is unchanged.
void WorkspaceDeviceSceneCoordinator::synchronizeDevice(
    const scene::SceneDeviceInstance& instance) {
    const auto key = WorkspaceDeviceRenderKey::of(instance);
    const std::string& id = instance.id;
    const auto loaded = loadedDevices_.find(id);
    if (loaded != loadedDevices_.end() && loaded->second->key == key) {
        // The device returned to the key it already shows. Example: A is installed, a change to B
        // starts a load, then the device goes back to A; the load of B is cancelled and the model
        // of A stays.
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
    // Other changes made meanwhile are not lost, since finishLoading takes the instance from
    // latestDevices_ when the model arrives.
    if (loading != loadingKeys_.end() && loading->second == key) {
        return;
    }
    const auto failed = failedKeys_.find(id);
    // A failed key is not tried again on later updates. A different key gets a fresh attempt, and
    // so does a device that was removed and added again, because removal forgets the failure.
    if (failed != failedKeys_.end() && failed->second == key) {
        return;
    }
    beginLoading(instance, key);
}

// Supersedes any earlier load of the device and starts a new one in the background. The installed
// model is not touched, so it remains visible until finishLoading swaps it or the device is
// removed.
void WorkspaceDeviceSceneCoordinator::beginLoading(const scene::SceneDeviceInstance& instance,
                                                   const WorkspaceDeviceRenderKey& key) {
    const std::string id = instance.id;
    // Must come before the new entries are written: it erases the load, key and token entries
    // under this id and would otherwise wipe the load being started.
    cancelPendingDeviceLoad(id);
    latestDevices_.insert_or_assign(id, instance);
    const WorkspaceCanvasToken token = makeWorkspaceCanvasToken();
    loadingKeys_[id] = key;
    loadTokens_[id] = token;
    // Kept apart from the load token because it has to outlive the load: clearLoadingState leaves
    // it, so a failure shown in the status can later be cleared with the token it was reported
    // under.
    renderStatusTokens_[id] = token;
    ++loadStartCount_;
    if (renderStatus_) {
        renderStatus_->beginLoading(id, key, token);
    }
    std::stop_source stop;
    // Copies of a stop source share one state, so a stop requested through the map reaches the
    // token the worker holds.
    loadTasks_[id] = stop;
    // The worker gets copies of these pointers and a weak handle, so it never reads the
    // coordinator's members off the main thread.
    WorkspaceSceneWorkScheduling* scheduler = services_.scheduler;
    WorkspaceDeviceRenderAssetLoading* loader = services_.assetLoader;
    std::weak_ptr<WorkspaceDeviceSceneCoordinator*> weak = self_;
    scheduler->runInBackground([scheduler, loader, lifetime = services_.assetLoaderLifetime, weak,
                                id, key, token, stop = stop.get_token()] {
        std::shared_ptr<WorkspaceResolvedDeviceRenderAsset> asset;
        try {
            const support::PerformanceTraceSpan traced("device.model.load");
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

// Installs a loaded model. Everything is built and configured off to the side first, then the old
// model is exchanged for it, all within one render update so the redraw requests made on the way
// are combined.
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
    // Taken before ownership of the node moves into the installation; the articulation state below
    // still needs to reach it.
    engine::Node& assetNode = *asset.node;
    auto device = std::make_unique<LoadedDevice>();
    device->key = key;
    device->installation =
        std::make_unique<DeviceScreenInstallation>(std::move(asset.node), asset.descriptor);
    // This wrapper node carries the device's transform, with the model's presentation root as its
    // child.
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
            *device->installation, weakly(self_, [id](WorkspaceDeviceSceneCoordinator& c) {
                // Until the device is installed its screen's first picture is drawn with it.
                const auto loaded = c.loadedDevices_.find(id);
                c.partStateDidChange(loaded == c.loadedDevices_.end() || !loaded->second->screen ||
                                     loaded->second->screen->takePictureChange());
                c.evaluateInitialResourceSettlement();
            }));
    }
    // The screen gets its content before the swap. A host time is passed only during playback, and
    // a device without timeline scroll values gets an empty map.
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
        // Holds the detached node until the end of this block, past the destruction of its
        // LoadedDevice.
        std::unique_ptr<engine::Node> removed = old->second->node->removeFromParent();
        loadedDevices_.erase(old);
    }
    // The container owns the node from here on; the device keeps a plain pointer to it, which is
    // valid while the node stays in the container.
    device->node = &deviceContainerNode_->addChild(std::move(instanceNode));
    loadedDevices_[id] = std::move(device);
    failedKeys_.erase(id);

    // Has to follow the insertion into loadedDevices_, since it looks the device up there and does
    // nothing when it is absent.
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
    support::PerformanceTrace::mark("device.model.installed");
}

// Records the failure only if the device still exists and still wants this key. An older installed
// model is left in place.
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

// Forgets a finished load. The token check keeps a late call for an earlier load from erasing the
// entries of the one that replaced it.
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

// Erasing the token is what makes a late result be dropped; the stop request merely tells the
// worker that its result is unwanted. It also forgets a remembered failure and any pending
// preparation.
void WorkspaceDeviceSceneCoordinator::cancelPendingDeviceLoad(const std::string& id) {
    // Goes first because it finds the key to clear in loadingKeys_ and failedKeys_, which are
    // erased below.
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
    // The order matters when several keys exist. If A is installed while B loads, the status was
    // begun under B, so the loading key must win over the installed one.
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

// The id must not refer to a key inside the maps erased here, as it is used again after those
// entries are gone; synchronizeDevices passes ids from its own set.
void WorkspaceDeviceSceneCoordinator::removeDevice(const std::string& id) {
    discardDeviceTransformState(id);
    cancelPendingDeviceLoad(id);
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
    // The ids are copied because clearRenderStatus erases from the map. This runs before the key
    // maps are emptied, since it needs them to name the status entry.
    std::vector<std::string> tokens;
    for (const auto& [id, token] : renderStatusTokens_) {
        tokens.push_back(id);
    }
    for (const auto& id : tokens) {
        clearRenderStatus(id);
    }
    // Without tokens, results that were already on their way to the main thread are ignored.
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

// Asks the view to prepare and refreshes the scene when it answers. A newer request for the same
// device replaces the token, so the answer to the earlier one does nothing; the same holds after a
// cancel or tear-down.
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

// A local preview shows the instance's own values, even if the timeline has some. Otherwise the
// timeline's map replaces the instance's as a whole, without merging: own values {a: 10, b: 5}
// with timeline {a: 30} give {a: 30}.
std::map<std::string, double> WorkspaceDeviceSceneCoordinator::presentedArticulationValues(
    const scene::SceneDeviceInstance& instance) const {
    if (locallyPreviewedArticulationIDs_.contains(instance.id)) {
        return instance.articulationValues;
    }
    const auto timeline = timelineArticulationValues_.find(instance.id);
    return timeline != timelineArticulationValues_.end() ? timeline->second
                                                         : instance.articulationValues;
}

// Does nothing until the model is installed; finishLoading calls it again at that point.
void WorkspaceDeviceSceneCoordinator::applyDeviceArticulation(
    const scene::SceneDeviceInstance& instance) {
    const auto loaded = loadedDevices_.find(instance.id);
    if (loaded != loadedDevices_.end() && loaded->second->articulation) {
        loaded->second->articulation->apply(presentedArticulationValues(instance));
    }
}

}  // namespace mirel::canvas
