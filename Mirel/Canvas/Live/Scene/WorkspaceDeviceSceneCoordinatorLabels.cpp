// Places the directional labels around the first device.

#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"

#include "Mirel/Canvas/Labels/WorkspaceSceneLabelController.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinatorInternals.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"

namespace mirel::canvas {

// Anchors the labels to the first device in instance order and clears them when there is none or
// it has no node. The position is applied after synchronizing, from the stored labelsPosition_.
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
    // Stored even when the controller reports no change, so the next full synchronization uses it.
    labelsPosition_ = position;
    if (labelController_->applyPosition(position, labels_.levitation)) {
        requestDisplay();
    }
}

}  // namespace mirel::canvas
