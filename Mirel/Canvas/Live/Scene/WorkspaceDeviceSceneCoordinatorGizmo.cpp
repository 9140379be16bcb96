// Places the transform gizmo on the selected device and keeps its pose, arcs and size current.

#include <algorithm>
#include <cmath>
#include <limits>

#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasRenderTarget.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinatorInternals.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/ViewProjection.h"

namespace mirel::canvas {

namespace {

using engine::Vector2;
using engine::Vector3;
namespace Gizmo = WorkspaceDeviceTransformGizmo;

}  // namespace

// Keeps one transform gizmo on the selected device: synchronizing creates or drops the node,
// copies the device's pose, then sizes it for the screen. The pose step also picks the arc octant
// that faces the camera and refreshes the handle highlighting. The steps share the raw pointer
// transformGizmoNode_, which is null while no gizmo exists. The pose goes before the scale,
// because the scale is measured at the gizmo's world position.
void WorkspaceDeviceSceneCoordinator::synchronizeTransformGizmo() {
    engine::Node* node =
        selectedDeviceInstanceID_ ? deviceNode(*selectedDeviceInstanceID_) : nullptr;
    // A lone device gets no gizmo even when selected, and neither does a selection without a node.
    if (latestDevices_.size() < 2 || node == nullptr) {
        removeTransformGizmo();
        return;
    }
    // A change of selection replaces the node instead of moving it, so hover, guidance and octant
    // start fresh. The id is stored after the removal, which clears it.
    if (transformGizmoNode_ == nullptr || transformGizmoInstanceID_ != selectedDeviceInstanceID_) {
        removeTransformGizmo();
        transformGizmoNode_ = &deviceContainerNode_->addChild(Gizmo::makeNode());
        transformGizmoInstanceID_ = selectedDeviceInstanceID_;
    }
    updateTransformGizmoPose(*node);
    updateTransformGizmoScale();
    requestDisplay();
}

void WorkspaceDeviceSceneCoordinator::updateTransformGizmoPose(engine::Node& deviceNode) {
    if (transformGizmoNode_ == nullptr) {
        return;
    }
    // The local pose is copied as it is, which relies on the gizmo and the device having the same
    // parent space. Scale is left to updateTransformGizmoScale.
    transformGizmoNode_->position = deviceNode.position;
    transformGizmoNode_->orientation = deviceNode.orientation;
    updateTransformGizmoArcOctant();
    refreshTransformGizmoAppearance();
}

void WorkspaceDeviceSceneCoordinator::refreshTransformGizmoAppearance() {
    if (transformGizmoNode_ == nullptr) {
        return;
    }
    // Stays empty while no drag session is open.
    std::optional<WorkspaceDeviceTransformHandle> active;
    if (transformSession_) {
        active = transformSession_->drag.handle;
    }
    Gizmo::updateAppearance(*transformGizmoNode_, hoveredHandle_, active);
    requestDisplay();
}

void WorkspaceDeviceSceneCoordinator::updateTransformGizmoArcOctant() {
    if (transformGizmoNode_ == nullptr || cameraNode_ == nullptr) {
        return;
    }
    const Vector3 d = cameraNode_->worldPosition() - transformGizmoNode_->worldPosition();
    // The negated test also rejects NaN. Within 0.001 units of the gizmo the camera gives no
    // usable direction to divide out, so the last octant stays.
    if (!(d.lengthSquared() > 1e-6f)) {
        return;
    }
    // Undoing the gizmo's world rotation gives the camera direction along the gizmo's own axes, so
    // the octant follows a turned device.
    const Vector3 local = transformGizmoNode_->worldOrientation().inverse().rotate(d / d.length());
    // A dead band around zero keeps the previous sign, so the arcs do not flicker while the camera
    // sits near an axis plane. Coming from 1, a component of -0.03 stays 1 and -0.07 gives -1.
    auto sign = [](float component, float previous) {
        if (component > 0.065f) {
            return 1.0f;
        }
        if (component < -0.065f) {
            return -1.0f;
        }
        return previous;
    };
    const WorkspaceDeviceTransformOctant octant{sign(local.x, transformGizmoArcOctant_.x),
                                                sign(local.y, transformGizmoArcOctant_.y),
                                                sign(local.z, transformGizmoArcOctant_.z)};
    if (octant != transformGizmoArcOctant_) {
        transformGizmoArcOctant_ = octant;
        Gizmo::updateRotationArcOctant(*transformGizmoNode_, octant);
        requestDisplay();
    }
}

std::optional<float> WorkspaceDeviceSceneCoordinator::projectedDeviceExtent(
    engine::Node& deviceNode, const engine::ViewProjection& projection) const {
    // The bounds start inside out, so the first projected corner sets both ends.
    Vector2 minimum{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    Vector2 maximum{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    bool found = false;
    deviceNode.visit([&](engine::Node& node) {
        if (node.name == "Shadows" || node.isHidden) {
            return false;
        }
        if (node.geometry) {
            const engine::Box box = node.boundingBox();
            if (!box.isEmpty()) {
                const engine::Matrix4 world = node.worldTransform();
                // Corners of the local box are taken through the world transform and measured on
                // screen, so rotation and perspective count. A corner with a non-finite projection
                // is dropped without losing the others.
                for (const Vector3& corner : box.corners()) {
                    const Vector3 p = projection.project(world.transformPoint(corner));
                    if (p.isFinite()) {
                        minimum = {std::min(minimum.x, p.x), std::min(minimum.y, p.y)};
                        maximum = {std::max(maximum.x, p.x), std::max(maximum.y, p.y)};
                        found = true;
                    }
                }
            }
        }
        return true;
    });
    if (!found) {
        return std::nullopt;
    }
    // The longer side counts: x from 100 to 400 and y from 200 to 350 give 300.
    const float extent = std::max(maximum.x - minimum.x, maximum.y - minimum.y);
    if (!std::isfinite(extent) || !(extent > 1)) {
        return std::nullopt;
    }
    return extent;
}

void WorkspaceDeviceSceneCoordinator::updateTransformGizmoScale() {
    if (transformGizmoNode_ == nullptr || !transformGizmoInstanceID_) {
        return;
    }
    engine::Node* device = deviceNode(*transformGizmoInstanceID_);
    const auto projection = viewProjection();
    // Without a device or a usable viewport, the previous scale and visibility are kept.
    if (device == nullptr || !projection || !(projection->viewportWidth() > 1) ||
        !(projection->viewportHeight() > 1)) {
        return;
    }
    const Vector3 world = transformGizmoNode_->worldPosition();
    const Vector3 p = projection->project(world);
    // The node is hidden, not removed, so a later call can show it again once its position
    // projects within range.
    if (!p.isFinite() || p.z > 1) {
        transformGizmoNode_->isHidden = true;
        return;
    }
    const float side = std::min(projection->viewportWidth(), projection->viewportHeight());
    // The viewport cap comes last and so beats the 140 minimum. With a side of 300 and no measured
    // extent, 0.65 * 300 * 0.36 = 70.2 is raised to 140, then cut to 0.43 * 300 = 129. An extent
    // of 500 on a side of 800 gives 180.
    const float target = projectedDeviceExtent(*device, *projection).value_or(0.65f * side) * 0.36f;
    const float arm = std::min(std::clamp(target, 140.0f, 240.0f), 0.43f * side);
    // Shifting the projected point by arm at unchanged depth and going back to world space gives
    // w, the world length that covers arm on screen at that depth. This offsets the shrinking that
    // camera distance would cause.
    const Vector3 q = projection->unproject({p.x + arm, p.y, p.z});
    const float w = (world - q).length();
    if (std::isfinite(w) && w > 1e-4f) {
        transformGizmoNode_->isHidden = false;
        transformGizmoNode_->scale = {w, w, w};
    } else {
        transformGizmoNode_->isHidden = true;
    }
}

void WorkspaceDeviceSceneCoordinator::removeTransformGizmo() {
    hoveredHandle_.reset();
    removeDeviceTransformGuidance();
    if (transformGizmoNode_ != nullptr) {
        // The parent hands over ownership here and the node dies at the end of this block, so the
        // raw pointer has to be cleared right after.
        std::unique_ptr<engine::Node> removed = transformGizmoNode_->removeFromParent();
    }
    transformGizmoNode_ = nullptr;
    transformGizmoInstanceID_.reset();
    // Back to the default, so the next gizmo's octant is not compared with the old one's.
    transformGizmoArcOctant_ = {};
}

}  // namespace mirel::canvas
