// Hit testing, the transform gizmo's placement and gizmo drags of the canvas coordinator.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "Mirel/Canvas/Assembly/CanvasDocumentUnitScale.h"
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelController.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasRenderTarget.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"
#include "Mirel/Engine/HitTester.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/ViewProjection.h"

namespace mirel::canvas {

namespace {

using engine::Vector2;
using engine::Vector3;
namespace Gizmo = WorkspaceDeviceTransformGizmo;
namespace Math = WorkspaceDeviceTransformMath;

bool isFinitePoint(Vector2 point) {
    return std::isfinite(point.x) && std::isfinite(point.y);
}

bool inside(Vector2 point, const engine::ViewProjection& projection) {
    return point.x >= 0 && point.y >= 0 && point.x <= projection.viewportWidth() &&
           point.y <= projection.viewportHeight();
}

std::vector<engine::HitResult> hits(engine::Node& root, const engine::ViewProjection& projection,
                                    Vector2 point, std::uint32_t mask) {
    engine::HitTestOptions options;
    options.categoryMask = mask;
    return engine::HitTester::hitTest(root, projection, point, options);
}

}  // namespace

// ---- Hit testing ----

std::optional<WorkspaceDeviceTransformHandle> WorkspaceDeviceSceneCoordinator::handleAt(
    Vector2 point, const engine::ViewProjection& projection, float tolerance) {
    const auto handleHitAt = [&](Vector2 probe) -> std::optional<WorkspaceDeviceTransformHandle> {
        for (const auto& hit : hits(scene_->root(), projection, probe, Gizmo::kGizmoCategory)) {
            if (hit.node != nullptr) {
                if (const auto handle = Gizmo::handle(*hit.node)) {
                    return handle;
                }
            }
        }
        return std::nullopt;
    };
    if (const auto handle = handleHitAt(point)) {
        return handle;
    }
    // The rings and arrows are a few points thick on screen: probe rings of growing radius
    // around the pointer so the nearest handle wins.
    constexpr float kRingStep = 3;
    constexpr int kProbesPerRing = 12;
    for (float radius = kRingStep; radius <= tolerance + 0.01f; radius += kRingStep) {
        for (int index = 0; index < kProbesPerRing; ++index) {
            const float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(index) /
                                static_cast<float>(kProbesPerRing);
            const Vector2 probe{point.x + radius * std::cos(angle),
                                point.y + radius * std::sin(angle)};
            if (!inside(probe, projection)) {
                continue;
            }
            if (const auto handle = handleHitAt(probe)) {
                return handle;
            }
        }
    }
    return std::nullopt;
}

bool WorkspaceDeviceSceneCoordinator::isNearDeviceTransformHandle(Vector2 point) {
    const auto projection = viewProjection();
    if (transformGizmoNode_ == nullptr || !isFinitePoint(point) || !projection ||
        !inside(point, *projection)) {
        return false;
    }
    return handleAt(point, *projection, kTransformHandleNearMiss).has_value();
}

std::optional<std::string> WorkspaceDeviceSceneCoordinator::deviceInstanceID(Vector2 point) {
    const auto projection = viewProjection();
    if (!isFinitePoint(point) || !projection || !inside(point, *projection)) {
        return std::nullopt;
    }
    if (handleAt(point, *projection)) {
        return selectedDeviceInstanceID_;
    }
    const auto results = hits(scene_->root(), *projection, point, kDeviceCategory);
    if (results.empty()) {
        return std::nullopt;
    }
    const std::string_view prefix = kDeviceNodeNamePrefix;
    for (const engine::Node* node = results.front().node; node != nullptr; node = node->parent()) {
        if (node->name.starts_with(prefix)) {
            return node->name.substr(prefix.size());
        }
    }
    return std::nullopt;
}

std::optional<std::string> WorkspaceDeviceSceneCoordinator::screenMediaDropTarget(
    Vector2 point, const std::vector<std::string>& orderedIDs) {
    if (const auto hit = deviceInstanceID(point);
        hit && std::find(orderedIDs.begin(), orderedIDs.end(), *hit) != orderedIDs.end()) {
        return hit;
    }
    const auto projection = viewProjection();
    if (!isFinitePoint(point) || !projection || !inside(point, *projection)) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const auto& id : orderedIDs) {
        engine::Node* node = deviceNode(id);
        if (node == nullptr) {
            continue;
        }
        const auto bounds = engine::HitTester::projectedBounds(*node, *projection);
        if (!bounds) {
            continue;
        }
        const float dx =
            std::max({bounds->x - point.x, point.x - (bounds->x + bounds->width), 0.0f});
        const float dy =
            std::max({bounds->y - point.y, point.y - (bounds->y + bounds->height), 0.0f});
        const float distance = dx * dx + dy * dy;
        if (!best || distance < bestDistance) {
            best = id;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<double> WorkspaceDeviceSceneCoordinator::focusDistance(Vector2 point) {
    const auto projection = viewProjection();
    if (!isFinitePoint(point) || !projection || !inside(point, *projection)) {
        return std::nullopt;
    }
    const auto results = hits(scene_->root(), *projection, point, kDeviceCategory);
    if (results.empty()) {
        return std::nullopt;
    }
    const double distance =
        (results.front().worldPosition - cameraNode_->worldPosition()).length() /
        static_cast<double>(kCanvasDocumentUnitScale);
    if (!(distance > 0) || !std::isfinite(distance)) {
        return std::nullopt;
    }
    return distance;
}

// ---- Gizmo placement ----

void WorkspaceDeviceSceneCoordinator::synchronizeTransformGizmo() {
    engine::Node* node =
        selectedDeviceInstanceID_ ? deviceNode(*selectedDeviceInstanceID_) : nullptr;
    if (latestDevices_.size() < 2 || node == nullptr) {
        removeTransformGizmo();
        return;
    }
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
    transformGizmoNode_->position = deviceNode.position;
    transformGizmoNode_->orientation = deviceNode.orientation;
    updateTransformGizmoArcOctant();
    refreshTransformGizmoAppearance();
}

void WorkspaceDeviceSceneCoordinator::refreshTransformGizmoAppearance() {
    if (transformGizmoNode_ == nullptr) {
        return;
    }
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
    if (!(d.lengthSquared() > 1e-6f)) {
        return;
    }
    const Vector3 local = transformGizmoNode_->worldOrientation().inverse().rotate(d / d.length());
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
    if (device == nullptr || !projection || !(projection->viewportWidth() > 1) ||
        !(projection->viewportHeight() > 1)) {
        return;
    }
    const Vector3 world = transformGizmoNode_->worldPosition();
    const Vector3 p = projection->project(world);
    if (!p.isFinite() || p.z > 1) {
        transformGizmoNode_->isHidden = true;
        return;
    }
    const float side = std::min(projection->viewportWidth(), projection->viewportHeight());
    const float target = projectedDeviceExtent(*device, *projection).value_or(0.65f * side) * 0.36f;
    const float arm = std::min(std::clamp(target, 140.0f, 240.0f), 0.43f * side);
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
        std::unique_ptr<engine::Node> removed = transformGizmoNode_->removeFromParent();
    }
    transformGizmoNode_ = nullptr;
    transformGizmoInstanceID_.reset();
    transformGizmoArcOctant_ = {};
}

// ---- Drags ----

void WorkspaceDeviceSceneCoordinator::updateSelectedDeviceInstanceID(
    const std::optional<std::string>& id) {
    if (id == selectedDeviceInstanceID_) {
        return;
    }
    cancelDeviceTransformInteraction();
    selectedDeviceInstanceID_ = id;
    removeTransformGizmo();
}

bool WorkspaceDeviceSceneCoordinator::updateDeviceTransformHover(std::optional<Vector2> point) {
    if (!transformSession_ && !pendingPreview_ && point && isFinitePoint(*point)) {
        std::optional<WorkspaceDeviceTransformHandle> handle;
        const auto projection = viewProjection();
        if (projection && inside(*point, *projection) && transformGizmoNode_ != nullptr) {
            handle = handleAt(*point, *projection);
        }
        if (handle != hoveredHandle_) {
            hoveredHandle_ = handle;
            refreshTransformGizmoAppearance();
        }
        return handle.has_value();
    }
    if (!transformSession_ && hoveredHandle_) {
        hoveredHandle_.reset();
        refreshTransformGizmoAppearance();
    }
    return transformSession_.has_value();
}

bool WorkspaceDeviceSceneCoordinator::beginDeviceTransformInteraction(Vector2 point) {
    if (transformSession_ || pendingPreview_ || !selectedDeviceInstanceID_) {
        return false;
    }
    const auto latest = latestDevices_.find(*selectedDeviceInstanceID_);
    engine::Node* device = deviceNode(*selectedDeviceInstanceID_);
    const auto projection = viewProjection();
    if (latest == latestDevices_.end() || device == nullptr || transformGizmoNode_ == nullptr ||
        !isFinitePoint(point) || !projection || !inside(point, *projection)) {
        return false;
    }
    const auto handle = handleAt(point, *projection);
    if (!handle) {
        return false;
    }
    WorkspaceDeviceTransformSession session;
    session.instanceID = *selectedDeviceInstanceID_;
    session.drag.handle = *handle;
    session.drag.baseline = displayedTransform(latest->second);
    session.drag.startViewPoint = point;
    session.drag.originWorld = transformGizmoNode_->worldPosition();
    session.rotationGuideStartRadians = Math::rotationStartAngle(
        *handle, session.drag.baseline, point, session.drag.originWorld, *projection);
    transformSession_ = std::move(session);
    activePreview_.reset();
    beginDeviceTransformGuidance(*device);
    return true;
}

std::optional<WorkspaceDeviceTransformPreview>
WorkspaceDeviceSceneCoordinator::previewDeviceTransformInteraction(Vector2 translation) {
    if (!transformSession_) {
        return std::nullopt;
    }
    engine::Node* device = deviceNode(transformSession_->instanceID);
    const auto projection = viewProjection();
    if (device == nullptr || !projection) {
        return std::nullopt;
    }
    const auto result = Math::projectedTransform(transformSession_->drag, translation, *projection,
                                                 kCanvasDocumentUnitScale);
    const auto& position = result.transform.position;
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        return std::nullopt;
    }
    WorkspaceDeviceTransformPreview preview{transformSession_->instanceID, result.transform,
                                            result.rotationRadians};
    activePreview_ = preview;
    beginRenderUpdate();
    applyTransformToNode(preview.transform, *device);
    synchronizeLabels();
    updateTransformGizmoPose(*device);
    updateDeviceTransformRotationGuide(preview);
    updateTransformGizmoScale();
    requestDisplay();
    endRenderUpdate();
    return preview;
}

std::optional<WorkspaceDeviceTransformPreview>
WorkspaceDeviceSceneCoordinator::endDeviceTransformInteraction() {
    if (!transformSession_) {
        activePreview_.reset();
        removeDeviceTransformGuidance();
        return std::nullopt;
    }
    const WorkspaceDeviceTransformSession session = *transformSession_;
    engine::Node* device = deviceNode(session.instanceID);
    transformSession_.reset();
    const auto active = std::exchange(activePreview_, std::nullopt);
    removeDeviceTransformGuidance();
    if (device == nullptr) {
        return std::nullopt;
    }
    beginRenderUpdate();
    std::optional<WorkspaceDeviceTransformPreview> pending;
    if (active && active->instanceID == session.instanceID &&
        !Math::approximatelyEqual(active->transform, session.drag.baseline)) {
        pendingPreview_ =
            WorkspaceDeviceTransformPreview{session.instanceID, active->transform, std::nullopt};
        applyTransformToNode(pendingPreview_->transform, *device);
        pending = pendingPreview_;
    } else {
        applyTransformToNode(session.drag.baseline, *device);
    }
    synchronizeLabels();
    synchronizeTransformGizmo();
    refreshTransformGizmoAppearance();
    endRenderUpdate();
    return pending;
}

void WorkspaceDeviceSceneCoordinator::deviceTransformCommitDidFinish(bool succeeded) {
    if (!pendingPreview_) {
        return;
    }
    const WorkspaceDeviceTransformPreview pending = *pendingPreview_;
    const auto latest = latestDevices_.find(pending.instanceID);
    beginRenderUpdate();
    if (succeeded) {
        if (latest != latestDevices_.end() &&
            Math::approximatelyEqual(latest->second.transform, pending.transform)) {
            pendingPreview_.reset();
            if (engine::Node* node = deviceNode(pending.instanceID)) {
                applyTransformToNode(displayedTransform(latest->second), *node);
            }
            synchronizeLabels();
            synchronizeTransformGizmo();
        }
    } else {
        pendingPreview_.reset();
        if (latest != latestDevices_.end()) {
            if (engine::Node* node = deviceNode(pending.instanceID)) {
                applyTransformToNode(displayedTransform(latest->second), *node);
            }
        }
        synchronizeLabels();
        synchronizeTransformGizmo();
    }
    endRenderUpdate();
}

void WorkspaceDeviceSceneCoordinator::cancelDeviceTransformInteraction() {
    if (!transformSession_) {
        return;
    }
    const WorkspaceDeviceTransformSession session = *transformSession_;
    transformSession_.reset();
    activePreview_.reset();
    removeDeviceTransformGuidance();
    beginRenderUpdate();
    if (engine::Node* node = deviceNode(session.instanceID)) {
        applyTransformToNode(session.drag.baseline, *node);
    }
    synchronizeLabels();
    synchronizeTransformGizmo();
    refreshTransformGizmoAppearance();
    endRenderUpdate();
}

scene::SceneDeviceTransform WorkspaceDeviceSceneCoordinator::baseDisplayedTransform(
    const scene::SceneDeviceInstance& instance) const {
    const auto timeline = timelineTransforms_.find(instance.id);
    if (timeline != timelineTransforms_.end() &&
        !locallyPreviewedTransformIDs_.contains(instance.id)) {
        return timeline->second;
    }
    return instance.transform;
}

scene::SceneDeviceTransform WorkspaceDeviceSceneCoordinator::displayedTransform(
    const scene::SceneDeviceInstance& instance) {
    if (transformSession_ && transformSession_->instanceID == instance.id) {
        if (activePreview_ && activePreview_->instanceID == instance.id) {
            return activePreview_->transform;
        }
        return transformSession_->drag.baseline;
    }
    const auto base = baseDisplayedTransform(instance);
    if (pendingPreview_ && pendingPreview_->instanceID == instance.id) {
        if (!Math::approximatelyEqual(pendingPreview_->transform, instance.transform)) {
            return pendingPreview_->transform;
        }
        pendingPreview_.reset();
    }
    return base;
}

void WorkspaceDeviceSceneCoordinator::beginDeviceTransformGuidance(engine::Node& deviceNode) {
    removeDeviceTransformGuidance();
    auto copy = deviceNode.clone();
    copy->name = Gizmo::kBaselineGuideName;
    copy->opacity = 0.18f;
    std::vector<engine::Node*> shadows;
    copy->visit([&](engine::Node& node) {
        if (&node != copy.get() && node.name == "Shadows") {
            shadows.push_back(&node);
            return false;
        }
        node.categoryMask = Gizmo::kGuidanceCategory;
        node.castsShadow = false;
        return true;
    });
    for (engine::Node* shadow : shadows) {
        std::unique_ptr<engine::Node> removed = shadow->removeFromParent();
    }
    guidanceNodes_.push_back(&deviceContainerNode_->addChild(std::move(copy)));

    if (transformGizmoNode_ != nullptr && transformSession_) {
        const std::string handleName = std::string(Gizmo::kHandlePrefix) +
                                       std::string(toString(transformSession_->drag.handle));
        engine::Node* live = transformGizmoNode_->childNode(handleName, false);
        if (live != nullptr) {
            auto fresh = Gizmo::makeNode();
            engine::Node* freshChild = fresh->childNode(handleName, false);
            auto handleCopy = freshChild->removeFromParent();
            handleCopy->scale = live->scale;
            auto holder = engine::Node::make(Gizmo::kBaselineGuideName);
            holder->position = transformGizmoNode_->position;
            holder->orientation = transformGizmoNode_->orientation;
            holder->scale = transformGizmoNode_->scale;
            holder->opacity = 0.14f;
            holder->addChild(std::move(handleCopy));
            holder->visit([](engine::Node& node) {
                node.categoryMask = Gizmo::kGuidanceCategory;
                node.castsShadow = false;
                return true;
            });
            guidanceNodes_.push_back(&deviceContainerNode_->addChild(std::move(holder)));
        }
    }
    hoveredHandle_.reset();
    refreshTransformGizmoAppearance();
}

void WorkspaceDeviceSceneCoordinator::removeDeviceTransformGuidance() {
    for (engine::Node* node : guidanceNodes_) {
        std::unique_ptr<engine::Node> removed = node->removeFromParent();
    }
    guidanceNodes_.clear();
    if (transformGizmoNode_ != nullptr) {
        if (engine::Node* ribbon =
                transformGizmoNode_->childNode(Gizmo::kRotationGuideName, false)) {
            std::unique_ptr<engine::Node> removed = ribbon->removeFromParent();
        }
    }
}

void WorkspaceDeviceSceneCoordinator::updateDeviceTransformRotationGuide(
    const WorkspaceDeviceTransformPreview& preview) {
    if (transformGizmoNode_ == nullptr) {
        return;
    }
    if (engine::Node* ribbon = transformGizmoNode_->childNode(Gizmo::kRotationGuideName, false)) {
        std::unique_ptr<engine::Node> removed = ribbon->removeFromParent();
    }
    if (!transformSession_ || !transformSession_->rotationGuideStartRadians ||
        !preview.rotationRadians) {
        return;
    }
    const auto handle = transformSession_->drag.handle;
    const float start = *transformSession_->rotationGuideStartRadians;
    const float angle = *preview.rotationRadians;
    if (!isRotation(handle) || !std::isfinite(start - angle) || !std::isfinite(angle) ||
        !(std::abs(angle) > 0.002f)) {
        return;
    }
    auto ribbon = engine::Node::make(Gizmo::kRotationGuideName);
    ribbon->geometry = Gizmo::rotationGuideGeometry(handle, start - angle, angle);
    ribbon->categoryMask = Gizmo::kGuidanceCategory;
    ribbon->renderingOrder = Gizmo::kGuideRenderingOrder;
    ribbon->castsShadow = false;
    transformGizmoNode_->addChild(std::move(ribbon));
}

void WorkspaceDeviceSceneCoordinator::discardDeviceTransformState(const std::string& id) {
    if (transformSession_ && transformSession_->instanceID == id) {
        removeDeviceTransformGuidance();
        transformSession_.reset();
        activePreview_.reset();
    } else if (activePreview_ && activePreview_->instanceID == id) {
        activePreview_.reset();
    }
    if (pendingPreview_ && pendingPreview_->instanceID == id) {
        pendingPreview_.reset();
    }
    if (transformGizmoInstanceID_ == id) {
        removeTransformGizmo();
    }
}

void WorkspaceDeviceSceneCoordinator::tearDownTransformGizmo() {
    hoveredHandle_.reset();
    removeDeviceTransformGuidance();
    transformSession_.reset();
    activePreview_.reset();
    pendingPreview_.reset();
    selectedDeviceInstanceID_.reset();
    removeTransformGizmo();
}

}  // namespace mirel::canvas
