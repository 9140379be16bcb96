#pragma once

#include "Mirel/Scene/Devices/SceneDeviceQuaternion.h"

namespace mirel::workspace {

// A device rotation as three angles in degrees: rotation about Z, then Y, then X (composed
// Z·Y·X); x and z lie in −180…180, y in −90…90. A quaternion that cannot be normalised reads as
// no rotation.
struct WorkspaceDeviceEulerAngles {
    double x = 0;
    double y = 0;
    double z = 0;

    WorkspaceDeviceEulerAngles() = default;
    WorkspaceDeviceEulerAngles(double x, double y, double z) : x(x), y(y), z(z) {}
    explicit WorkspaceDeviceEulerAngles(const scene::SceneDeviceQuaternion& rotation);

    // The rotation these angles describe, carrying `extensionFields` over unchanged.
    scene::SceneDeviceQuaternion quaternion(const scene::JSONObject& extensionFields) const;
};

}  // namespace mirel::workspace
