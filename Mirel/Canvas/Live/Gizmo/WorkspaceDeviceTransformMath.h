#pragma once

#include <optional>

#include "Mirel/Canvas/Live/Gizmo/WorkspaceDeviceTransformGizmo.h"
#include "Mirel/Engine/Quaternion.h"
#include "Mirel/Engine/Vector2.h"
#include "Mirel/Engine/Vector3.h"
#include "Mirel/Scene/Devices/SceneDeviceTransform.h"

namespace mirel::engine {
class ViewProjection;
}

namespace mirel::canvas {

// A drag on a gizmo handle as it started.
struct WorkspaceDeviceTransformDragStart {
    WorkspaceDeviceTransformHandle handle = WorkspaceDeviceTransformHandle::translateX;
    scene::SceneDeviceTransform baseline;
    engine::Vector2 startViewPoint;  // viewport points, y downward
    engine::Vector3 originWorld;     // the gizmo's world position when the drag began
};

struct WorkspaceDeviceTransformProjectionResult {
    scene::SceneDeviceTransform transform;
    std::optional<float> rotationRadians;
};

// The maths of dragging the gizmo: screen movement to a move along a device axis or a turn
// about one. Viewport points have their origin at the top left with y downward; a translation is
// the pointer's offset from the press, positive to the right and downward.
namespace WorkspaceDeviceTransformMath {

// Divided by its length when that is finite and above 1e-5; the identity otherwise.
engine::Quaternion normalizedQuaternion(engine::Quaternion q);
engine::Quaternion rotationOf(const scene::SceneDeviceTransform& transform);

// Where the pointer ray through a viewport point meets the plane through `origin` with
// `normal`, as a vector from the origin; absent for a ray parallel to the plane, a non-finite
// result or a point at the origin.
std::optional<engine::Vector3> planeVector(engine::Vector2 viewPoint, engine::Vector3 origin,
                                           engine::Vector3 normal,
                                           const engine::ViewProjection& projection);

// The angle of the pointer ray in a rotation handle's plane, measured in the device's frame;
// absent for translations or when the ray misses the plane.
std::optional<float> rotationStartAngle(WorkspaceDeviceTransformHandle handle,
                                        const scene::SceneDeviceTransform& baseline,
                                        engine::Vector2 viewPoint, engine::Vector3 origin,
                                        const engine::ViewProjection& projection);

// The transform for a drag translation. Moves are measured along the axis's on-screen image
// (one document unit is 10 scene units), falling back to (tx - ty) x 0.01 units when the axis
// is shorter than 4 points per unit on screen; turns follow the signed angle between the start
// and current pointer rays about the world axis, falling back to (tx + ty) x 0.008 radians.
WorkspaceDeviceTransformProjectionResult projectedTransform(
    const WorkspaceDeviceTransformDragStart& drag, engine::Vector2 translation,
    const engine::ViewProjection& projection, float documentUnitScale);

// Equal within 1e-5 in position, scale and rotation (q and -q count as equal); extension
// fields are ignored.
bool approximatelyEqual(const scene::SceneDeviceTransform& a, const scene::SceneDeviceTransform& b);

}  // namespace WorkspaceDeviceTransformMath

}  // namespace mirel::canvas
