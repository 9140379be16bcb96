// Gizmo drags of the canvas coordinator: hover, preview, commit and cancel of a device transform.

#include <cmath>
#include <utility>

#include "Mirel/Canvas/Assembly/CanvasDocumentUnitScale.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasRenderTarget.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinatorInternals.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/ViewProjection.h"

namespace mirel::canvas {

namespace {

using engine::Vector2;
using engine::Vector3;
namespace Gizmo = WorkspaceDeviceTransformGizmo;
namespace Math = WorkspaceDeviceTransformMath;

// The device's own transform as a drag's save writes it: `stored` with what the grabbed handle
// moved of `dragged` (the position for an arrow, the rotation for an arc). With the playhead in one
// of the device's animation clips the drag began from the pose the timeline shows; the rest of
// that pose is not the person's change and is not written.
scene::SceneDeviceTransform savedDragTransform(WorkspaceDeviceTransformHandle handle,
                                               const scene::SceneDeviceTransform& stored,
                                               const scene::SceneDeviceTransform& dragged) {
    scene::SceneDeviceTransform saved = stored;
    if (isRotation(handle)) {
        saved.rotation.x = dragged.rotation.x;
        saved.rotation.y = dragged.rotation.y;
        saved.rotation.z = dragged.rotation.z;
        saved.rotation.w = dragged.rotation.w;
    } else {
        // The whole position is taken, not just the grabbed axis. With a stored position of (0, 0,
        // 0), a timeline pose at (5, 2, 0) and an arrow drag ending at (7, 2, 0), the save holds
        // (7, 2, 0) together with the stored rotation.
        saved.position.x = dragged.position.x;
        saved.position.y = dragged.position.y;
        saved.position.z = dragged.position.z;
    }
    return saved;
}

}  // namespace

using scene_coordinator::inside;
using scene_coordinator::isFinitePoint;

// An open drag is cancelled before the id changes, so its device is put back while the old
// selection still stands. Passing the id already selected leaves a running drag untouched.
void WorkspaceDeviceSceneCoordinator::updateSelectedDeviceInstanceID(
    const std::optional<std::string>& id) {
    if (id == selectedDeviceInstanceID_) {
        return;
    }
    cancelDeviceTransformInteraction();
    selectedDeviceInstanceID_ = id;
    removeTransformGizmo();
}

// Returns whether the pointer belongs to the gizmo: true over a handle, and true throughout a drag
// wherever the point is. Outside a drag, a missing or non-finite point clears the hover.
bool WorkspaceDeviceSceneCoordinator::updateDeviceTransformHover(std::optional<Vector2> point) {
    if (!transformSession_ && point && isFinitePoint(*point)) {
        std::optional<WorkspaceDeviceTransformHandle> handle;
        const auto projection = viewProjection();
        if (projection && inside(*point, *projection) && transformGizmoNode_ != nullptr) {
            handle = handleAt(*point, *projection);
        }
        // The appearance is refreshed only when the handle changes, so pointer moves within one
        // handle cost no redraw of the gizmo.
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

// Starts a drag only when the selected device is loaded, its gizmo exists and the point hits a
// handle. Every refusal comes before any state is written, so a false answer leaves the earlier
// preview and guidance as they were.
bool WorkspaceDeviceSceneCoordinator::beginDeviceTransformInteraction(Vector2 point) {
    // A drag may begin while an earlier one is being saved: the device model queues its save.
    if (transformSession_ || !selectedDeviceInstanceID_) {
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
    // Must be read before transformSession_ is set: with a session open for this device,
    // displayedTransform answers from that session instead of from the pending save, the timeline
    // or the project.
    session.drag.baseline = displayedTransform(latest->second);
    // The base of its save: the device's own transform as the person sees it, their earlier
    // drag's while that is still being saved.
    session.stored = storedTransformForDrag(latest->second);
    session.drag.startViewPoint = point;
    session.drag.originWorld = transformGizmoNode_->worldPosition();
    session.rotationGuideStartRadians = Math::rotationStartAngle(
        *handle, session.drag.baseline, point, session.drag.originWorld, *projection);
    // The session has to be in place before the guidance is built, because
    // beginDeviceTransformGuidance reads the grabbed handle from it.
    transformSession_ = std::move(session);
    activePreview_.reset();
    beginDeviceTransformGuidance(*device);
    return true;
}

// Each preview is computed from the unchanged drag baseline, so the translation is the total since
// the press and not a step since the last call. Rounding therefore does not add up over a long
// drag.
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
    // A non-finite position is refused before anything is stored, so the device and the last good
    // preview stay as they are.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        return std::nullopt;
    }
    // The last two values, the stored and the saved transform, stay empty during the drag;
    // endDeviceTransformInteraction fills them for the save.
    WorkspaceDeviceTransformPreview preview{transformSession_->instanceID, result.transform,
                                            result.rotationRadians, std::nullopt, std::nullopt};
    // Kept so that seeOwnChangeInDeviceTransformInteraction can replay the same movement from a
    // new baseline.
    transformSession_->translation = translation;
    activePreview_ = preview;
    beginRenderUpdate();
    applyTransformToNode(preview.transform, *device);
    synchronizeLabels();
    // The gizmo follows the device node, so the node gets its transform first. The rotation guide
    // hangs below the gizmo and is rebuilt after it has moved.
    updateTransformGizmoPose(*device);
    updateDeviceTransformRotationGuide(preview);
    updateTransformGizmoScale();
    requestDisplay();
    endRenderUpdate();
    return preview;
}

// Closes the drag and returns what has to be saved, or nothing when no drag was open, the device
// is gone or it did not really move. The session is copied and cleared first, so the calls below
// see the state without a drag.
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
    // A drag that ends about where it began needs no save: the device then goes back to its place
    // without the drag, and no commit is counted.
    if (active && active->instanceID == session.instanceID &&
        !Math::approximatelyEqual(active->transform, session.drag.baseline)) {
        // Keeps the device at the dropped place while the save runs. The shown transform and the
        // one to be saved are held apart, since they differ when the drag began from a timeline
        // pose.
        pendingPreview_ = WorkspaceDeviceTransformPreview{
            session.instanceID, active->transform, std::nullopt, session.stored,
            savedDragTransform(session.drag.handle, session.stored, active->transform)};
        // Each preview returned from here needs one call of deviceTransformCommitDidFinish, also
        // after a failed save; without it the count stays above zero and that method never clears
        // the pending preview.
        ++transformCommitsInFlight_;
        applyTransformToNode(pendingPreview_->transform, *device);
        pending = pendingPreview_;
    } else {
        applyTransformToNode(unsavedDragEndTransform(session), *device);
    }
    synchronizeLabels();
    synchronizeTransformGizmo();
    refreshTransformGizmoAppearance();
    endRenderUpdate();
    return pending;
}

void WorkspaceDeviceSceneCoordinator::deviceTransformCommitDidFinish(bool /*succeeded*/) {
    // The count may already be zero, because tearDownTransformGizmo resets it while saves can
    // still be running; a late answer must not take it below that.
    if (transformCommitsInFlight_ > 0) {
        --transformCommitsInFlight_;
    }
    // A later drag's save still runs: its place stays shown until it is answered too.
    if (transformCommitsInFlight_ > 0 || !pendingPreview_) {
        return;
    }
    // Answered, saved or not: the device shows the project's transform, which holds the move
    // as merged with any write from outside, or not at all.
    const std::string id = std::exchange(pendingPreview_, std::nullopt)->instanceID;
    beginRenderUpdate();
    if (const auto latest = latestDevices_.find(id); latest != latestDevices_.end()) {
        if (engine::Node* node = deviceNode(id)) {
            applyTransformToNode(displayedTransform(latest->second), *node);
        }
    }
    synchronizeLabels();
    synchronizeTransformGizmo();
    endRenderUpdate();
}

// Ends a drag without a save and does nothing when none is open. The pending preview and the
// commit count are left alone, so an earlier drag's save goes on unaffected.
void WorkspaceDeviceSceneCoordinator::cancelDeviceTransformInteraction() {
    if (!transformSession_) {
        return;
    }
    const WorkspaceDeviceTransformSession session = *transformSession_;
    // Cleared before unsavedDragEndTransform runs; with the session still open, the device would
    // be put back to the drag's own preview or baseline.
    transformSession_.reset();
    activePreview_.reset();
    removeDeviceTransformGuidance();
    beginRenderUpdate();
    if (engine::Node* node = deviceNode(session.instanceID)) {
        applyTransformToNode(unsavedDragEndTransform(session), *node);
    }
    synchronizeLabels();
    synchronizeTransformGizmo();
    refreshTransformGizmoAppearance();
    endRenderUpdate();
}

// Rebases an open drag after the device's transform has changed underneath it, without the person
// having to let go. If the device, its latest state or the projection is missing, the drag keeps
// its old baseline.
void WorkspaceDeviceSceneCoordinator::seeOwnChangeInDeviceTransformInteraction() {
    if (!transformSession_) {
        return;
    }
    const std::string id = transformSession_->instanceID;
    const auto latest = latestDevices_.find(id);
    engine::Node* device = deviceNode(id);
    const auto projection = viewProjection();
    if (latest == latestDevices_.end() || device == nullptr || !projection) {
        return;
    }
    // Where the device stands without the drag, and its own transform, now.
    auto open = std::exchange(transformSession_, std::nullopt);
    // Session and preview are both taken out for the next two calls, because displayedTransform
    // would otherwise return the drag's own values and no change would ever be seen.
    const auto active = std::exchange(activePreview_, std::nullopt);
    const scene::SceneDeviceTransform shown = displayedTransform(latest->second);
    const scene::SceneDeviceTransform stored = storedTransformForDrag(latest->second);
    transformSession_ = std::move(open);
    WorkspaceDeviceTransformSession& session = *transformSession_;
    // Nothing moved underneath the drag, so the preview is put back and the scene stays untouched;
    // the session was already restored above.
    if (shown == session.drag.baseline && stored == session.stored) {
        activePreview_ = active;
        return;
    }
    session.drag.baseline = shown;
    session.stored = stored;
    beginRenderUpdate();
    // The drag goes on from there: its pivot and its guidance move with the device.
    applyTransformToNode(shown, *device);
    // The gizmo must follow the node before its world position is read, or the drag would turn
    // about the old pivot.
    synchronizeTransformGizmo();
    if (transformGizmoNode_ != nullptr) {
        session.drag.originWorld = transformGizmoNode_->worldPosition();
    }
    session.rotationGuideStartRadians = Math::rotationStartAngle(
        session.drag.handle, session.drag.baseline, session.drag.startViewPoint,
        session.drag.originWorld, *projection);
    // The guidance clones the device as it stands, so it is rebuilt while the node is at the new
    // baseline and before the replay below moves it on.
    beginDeviceTransformGuidance(*device);
    // The replay stores a new active preview and opens its own render update inside this one, so
    // the pairs nest. If the drag has not moved yet, or the replay is refused, the device stays at
    // the new baseline.
    if (active && session.translation && previewDeviceTransformInteraction(*session.translation)) {
        endRenderUpdate();
        return;
    }
    synchronizeLabels();
    refreshTransformGizmoAppearance();
    requestDisplay();
    endRenderUpdate();
}

// Lets quick drags build on each other. If the stored position is 0 on x and an unanswered arrow
// drag saves 4, a following rotation drag starts from 4, so its save does not take the device back
// to 0.
scene::SceneDeviceTransform WorkspaceDeviceSceneCoordinator::storedTransformForDrag(
    const scene::SceneDeviceInstance& instance) const {
    if (pendingPreview_ && pendingPreview_->instanceID == instance.id) {
        return pendingPreview_->saved.value_or(pendingPreview_->transform);
    }
    return instance.transform;
}

// The session must be closed before this is called, as both callers do. The baseline serves only
// when the device has no latest state any more.
scene::SceneDeviceTransform WorkspaceDeviceSceneCoordinator::unsavedDragEndTransform(
    const WorkspaceDeviceTransformSession& session) {
    // A write adopted during the drag may have moved the device since the press: the device goes
    // where the project (or an earlier drag still being saved) now has it.
    const auto latest = latestDevices_.find(session.instanceID);
    return latest != latestDevices_.end() ? displayedTransform(latest->second)
                                          : session.drag.baseline;
}

// The timeline's pose wins over the project's transform, except for a device listed in
// locallyPreviewedTransformIDs_, which shows its own transform even within a clip.
scene::SceneDeviceTransform WorkspaceDeviceSceneCoordinator::baseDisplayedTransform(
    const scene::SceneDeviceInstance& instance) const {
    const auto timeline = timelineTransforms_.find(instance.id);
    if (timeline != timelineTransforms_.end() &&
        !locallyPreviewedTransformIDs_.contains(instance.id)) {
        return timeline->second;
    }
    return instance.transform;
}

// Decides in a fixed order: the open drag's preview, that drag's baseline, the pending save, the
// timeline, the project. It is not const, because it drops the pending preview once the project
// has caught up.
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
        // Until the project's transform about equals the dropped one, the dropped place is shown,
        // so the device does not jump back while the save runs. The commit count is not touched
        // here; the answer still lowers it.
        if (!Math::approximatelyEqual(pendingPreview_->transform, instance.transform)) {
            return pendingPreview_->transform;
        }
        pendingPreview_.reset();
    }
    return base;
}

// Leaves faint copies of the device and of the grabbed handle at the start pose, for comparison
// while the real ones move. Older guidance is removed first, so repeated calls do not stack
// copies.
void WorkspaceDeviceSceneCoordinator::beginDeviceTransformGuidance(engine::Node& deviceNode) {
    removeDeviceTransformGuidance();
    auto copy = deviceNode.clone();
    copy->name = Gizmo::kBaselineGuideName;
    copy->opacity = 0.18f;
    std::vector<engine::Node*> shadows;
    copy->visit([&](engine::Node& node) {
        if (&node != copy.get() && node.name == "Shadows") {
            // Shadow nodes are only collected during the walk and detached afterwards, so the tree
            // does not change while it is being visited.
            shadows.push_back(&node);
            return false;
        }
        node.categoryMask = Gizmo::kGuidanceCategory;
        node.castsShadow = false;
        return true;
    });
    for (engine::Node* shadow : shadows) {
        // Detaching hands over ownership, and the node with everything below it is destroyed when
        // this local goes out of scope.
        std::unique_ptr<engine::Node> removed = shadow->removeFromParent();
    }
    // The container owns the copy and guidanceNodes_ keeps a plain pointer to it. The node must
    // therefore leave the tree through removeDeviceTransformGuidance, which detaches it and clears
    // the list together.
    guidanceNodes_.push_back(&deviceContainerNode_->addChild(std::move(copy)));

    if (transformGizmoNode_ != nullptr && transformSession_) {
        const std::string handleName = std::string(Gizmo::kHandlePrefix) +
                                       std::string(toString(transformSession_->drag.handle));
        engine::Node* live = transformGizmoNode_->childNode(handleName, false);
        if (live != nullptr) {
            // The handle comes from a newly built gizmo, and only the scale is carried over from
            // the live one. The rest of the new gizmo is destroyed at the end of this block.
            auto fresh = Gizmo::makeNode();
            engine::Node* freshChild = fresh->childNode(handleName, false);
            auto handleCopy = freshChild->removeFromParent();
            handleCopy->scale = live->scale;
            auto holder = engine::Node::make(Gizmo::kBaselineGuideName);
            // The holder takes the gizmo's pose of this moment and is not its child, so it stays
            // behind when the gizmo follows the device.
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
        // The rotation ribbon is a child of the gizmo and is not listed in guidanceNodes_, so it
        // is found by name.
        if (engine::Node* ribbon =
                transformGizmoNode_->childNode(Gizmo::kRotationGuideName, false)) {
            std::unique_ptr<engine::Node> removed = ribbon->removeFromParent();
        }
    }
}

// Replaces the ribbon on each preview. The old one goes before the checks, so a turn back to
// nearly zero leaves no stale ribbon.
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
    // The negated comparison also rejects a turn of exactly 0.002 radians, so tiny turns draw
    // nothing.
    if (!isRotation(handle) || !std::isfinite(start - angle) || !std::isfinite(angle) ||
        !(std::abs(angle) > 0.002f)) {
        return;
    }
    auto ribbon = engine::Node::make(Gizmo::kRotationGuideName);
    // The turn is taken off the start angle: a start of 1.0 and a turn of 0.4 pass 0.6 and 0.4, a
    // span that ends at 1.0 again.
    ribbon->geometry = Gizmo::rotationGuideGeometry(handle, start - angle, angle);
    ribbon->categoryMask = Gizmo::kGuidanceCategory;
    ribbon->renderingOrder = Gizmo::kGuideRenderingOrder;
    ribbon->castsShadow = false;
    transformGizmoNode_->addChild(std::move(ribbon));
}

// Forgets everything held for one device without moving its node. The commit count stays, since
// the answers to saves already handed out are still to come.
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

// Drops the whole drag state, whatever device it belongs to. The guidance goes before the gizmo,
// because the rotation ribbon is looked up below the gizmo node.
void WorkspaceDeviceSceneCoordinator::tearDownTransformGizmo() {
    hoveredHandle_.reset();
    removeDeviceTransformGuidance();
    transformSession_.reset();
    activePreview_.reset();
    pendingPreview_.reset();
    transformCommitsInFlight_ = 0;
    selectedDeviceInstanceID_.reset();
    removeTransformGizmo();
}

}  // namespace mirel::canvas
