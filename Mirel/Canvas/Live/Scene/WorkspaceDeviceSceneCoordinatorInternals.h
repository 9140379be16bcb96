// What the canvas coordinator's sources share: the loaded-device record, value comparisons and
// point checks.

#pragma once

#include <cmath>
#include <memory>
#include <optional>

#include "Mirel/Canvas/Assembly/DeviceScreenInstallation.h"
#include "Mirel/Canvas/Devices/DeviceAppearanceState.h"
#include "Mirel/Canvas/Devices/DeviceArticulationState.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/ViewProjection.h"

namespace mirel::canvas {

// Holds what the coordinator keeps per loaded device, with the comparisons and point checks used
// around it. The record owns its helpers through unique_ptr, so it can be moved but not copied,
// while node is a bare pointer that must not be used after the scene drops the node.
struct WorkspaceDeviceSceneCoordinator::LoadedDevice {
    WorkspaceDeviceRenderKey key;
    engine::Node* node = nullptr;  // owned by the scene
    std::unique_ptr<DeviceScreenInstallation> installation;
    std::unique_ptr<DeviceArticulationState> articulation;
    std::unique_ptr<DeviceAppearanceState> appearance;
    std::unique_ptr<WorkspaceDeviceScreenPresenting> screen;
};

namespace scene_coordinator {

// Two missing orientations are equal, and a missing one differs from any present one. Components
// are compared exactly, without tolerance.
inline bool sameOrientation(const std::optional<scene::SceneCameraOrientation>& a,
                            const std::optional<scene::SceneCameraOrientation>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    // Both sides are known to agree on presence here, so testing a alone makes reading b valid.
    return !a || (a->x == b->x && a->y == b->y && a->z == b->z && a->w == b->w);
}

inline bool sameLabelPosition(const scene::SceneDirectionalLabelPosition& a,
                              const scene::SceneDirectionalLabelPosition& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline bool isFinitePoint(engine::Vector2 point) {
    return std::isfinite(point.x) && std::isfinite(point.y);
}

// Edges count as inside: in an 800 by 600 viewport (800, 600) passes and (800.5, 10) does not. NaN
// fails each comparison.
inline bool inside(engine::Vector2 point, const engine::ViewProjection& projection) {
    return point.x >= 0 && point.y >= 0 && point.x <= projection.viewportWidth() &&
           point.y <= projection.viewportHeight();
}

}  // namespace scene_coordinator

}  // namespace mirel::canvas
