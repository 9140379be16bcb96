// The loaded-device record and comparisons that the canvas coordinator's sources share.

#pragma once

#include <memory>
#include <optional>

#include "Mirel/Canvas/Assembly/DeviceScreenInstallation.h"
#include "Mirel/Canvas/Devices/DeviceAppearanceState.h"
#include "Mirel/Canvas/Devices/DeviceArticulationState.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"
#include "Mirel/Engine/Node.h"

namespace mirel::canvas {

// Describes one loaded device and compares optional camera orientations and label positions by
// value. The four helpers belong to the record and are destroyed in reverse order of declaration,
// screen first and installation last. The node belongs to the scene, so dropping a record does not
// take it out.
struct WorkspaceDeviceSceneCoordinator::LoadedDevice {
    WorkspaceDeviceRenderKey key;
    engine::Node* node = nullptr;  // owned by the scene
    std::unique_ptr<DeviceScreenInstallation> installation;
    std::unique_ptr<DeviceArticulationState> articulation;
    std::unique_ptr<DeviceAppearanceState> appearance;
    std::unique_ptr<WorkspaceDeviceScreenPresenting> screen;
};

namespace scene_coordinator {

// Presence has to match before the values are looked at; two empty orientations are equal.
inline bool sameOrientation(const std::optional<scene::SceneCameraOrientation>& a,
                            const std::optional<scene::SceneCameraOrientation>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || (a->x == b->x && a->y == b->y && a->z == b->z && a->w == b->w);
}

// Exact comparison: the slightest difference counts as a change, and NaN never equals itself.
inline bool sameLabelPosition(const scene::SceneDirectionalLabelPosition& a,
                              const scene::SceneDirectionalLabelPosition& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace scene_coordinator

}  // namespace mirel::canvas
