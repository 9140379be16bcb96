// Hit testing of the canvas coordinator: gizmo handles, devices, screen drop targets and focus.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "Mirel/Canvas/Assembly/CanvasDocumentUnitScale.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinatorInternals.h"
#include "Mirel/Engine/HitTester.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/ViewProjection.h"

namespace mirel::canvas {

namespace {

using engine::Vector2;
namespace Gizmo = WorkspaceDeviceTransformGizmo;

// Turns a screen point into a gizmo handle, a device id, a drop target or a focus distance. Hit
// tests go through this helper, whose category mask limits them to gizmo or device nodes. Device
// lookup tries the handles first, and the drop target starts from that lookup before falling back
// to projected bounds. The device, drop and focus queries answer nothing for a point that is not
// finite or lies outside the viewport.
std::vector<engine::HitResult> hits(engine::Node& root, const engine::ViewProjection& projection,
                                    Vector2 point, std::uint32_t mask) {
    engine::HitTestOptions options;
    options.categoryMask = mask;
    return engine::HitTester::hitTest(root, projection, point, options);
}

}  // namespace

using scene_coordinator::inside;
using scene_coordinator::isFinitePoint;

std::optional<WorkspaceDeviceTransformHandle> WorkspaceDeviceSceneCoordinator::handleAt(
    Vector2 point, const engine::ViewProjection& projection, float tolerance) {
    const auto handleHitAt = [&](Vector2 probe) -> std::optional<WorkspaceDeviceTransformHandle> {
        // A hit node may map to no handle, so the search goes on until one does.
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
    // A tolerance of 6 probes radii 3 and 6, and a tolerance of 5 probes 3 alone. The 0.01 keeps
    // the last ring when the tolerance falls a hair short of a multiple of the step.
    for (float radius = kRingStep; radius <= tolerance + 0.01f; radius += kRingStep) {
        for (int index = 0; index < kProbesPerRing; ++index) {
            // Probes lie 30 degrees apart: at radius 3, index 0 is (x + 3, y) and index 3 is (x, y
            // + 3).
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

std::optional<std::string> WorkspaceDeviceSceneCoordinator::deviceInstanceID(Vector2 point) {
    const auto projection = viewProjection();
    if (!isFinitePoint(point) || !projection || !inside(point, *projection)) {
        return std::nullopt;
    }
    // A handle stands for the selected device, even where it is drawn over another one, so
    // pressing it does not switch the selection.
    if (handleAt(point, *projection)) {
        return selectedDeviceInstanceID_;
    }
    const auto results = hits(scene_->root(), *projection, point, kDeviceCategory);
    if (results.empty()) {
        return std::nullopt;
    }
    const std::string_view prefix = kDeviceNodeNamePrefix;
    // The hit is usually a part deep inside the device, so the walk climbs to the ancestor whose
    // name carries the prefix; the rest of that name is the instance id.
    for (const engine::Node* node = results.front().node; node != nullptr; node = node->parent()) {
        if (node->name.starts_with(prefix)) {
            return node->name.substr(prefix.size());
        }
    }
    return std::nullopt;
}

std::optional<std::string> WorkspaceDeviceSceneCoordinator::screenMediaDropTarget(
    Vector2 point, const std::vector<std::string>& orderedIDs) {
    // A device under the point counts if the caller listed it; otherwise the nearest listed device
    // is searched for.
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
    // No distance limit applies: anywhere in the viewport finds a target as long as one listed
    // device has projected bounds.
    for (const auto& id : orderedIDs) {
        engine::Node* node = deviceNode(id);
        if (node == nullptr) {
            continue;
        }
        const auto bounds = engine::HitTester::projectedBounds(*node, *projection);
        if (!bounds) {
            continue;
        }
        // Zero inside the bounds, otherwise the gap to the nearer edge. With x = 100 and width =
        // 200, a point at 50 gives 50, at 150 gives 0 and at 340 gives 40.
        const float dx =
            std::max({bounds->x - point.x, point.x - (bounds->x + bounds->width), 0.0f});
        const float dy =
            std::max({bounds->y - point.y, point.y - (bounds->y + bounds->height), 0.0f});
        // Squared distances order the same way as real ones, so no root is needed.
        const float distance = dx * dx + dy * dy;
        // The strict comparison leaves ties, such as overlapping bounds that both contain the
        // point, to the earlier id.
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
    // Measured from the camera to the front hit in scene units, then divided by the unit scale to
    // give document units.
    const double distance =
        (results.front().worldPosition - cameraNode_->worldPosition()).length() /
        static_cast<double>(kCanvasDocumentUnitScale);
    // The negated test turns away NaN as well as zero.
    if (!(distance > 0) || !std::isfinite(distance)) {
        return std::nullopt;
    }
    return distance;
}

}  // namespace mirel::canvas
