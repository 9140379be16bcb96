/*
 * Turns pointer positions and offsets into a new device transform. Each result is computed from
 * the drag's baseline and the whole offset since the press, not from the previous result, so
 * rounding does not build up while dragging. Moves compare the pointer offset with the projected
 * axis, whereas turns and start angles intersect pointer rays with the plane at right angles to
 * the axis. The baseline rotation is normalised before it is used to find that axis.
 */
#include "Mirel/Canvas/Live/Gizmo/WorkspaceDeviceTransformMath.h"

#include <cmath>

#include "Mirel/Engine/ViewProjection.h"

namespace mirel::canvas::WorkspaceDeviceTransformMath {

namespace {

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

// A NaN on either side compares as not close.
bool close(double a, double b) {
    return std::abs(a - b) < 1e-5;
}

}  // namespace

Quaternion normalizedQuaternion(Quaternion q) {
    const float length = q.length();
    if (!std::isfinite(length) || length <= 1e-5f) {
        return Quaternion::identity();
    }
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

// Narrows the stored doubles to float without normalising; callers here do that themselves.
Quaternion rotationOf(const scene::SceneDeviceTransform& transform) {
    return {static_cast<float>(transform.rotation.x), static_cast<float>(transform.rotation.y),
            static_cast<float>(transform.rotation.z), static_cast<float>(transform.rotation.w)};
}

std::optional<Vector3> planeVector(Vector2 viewPoint, Vector3 origin, Vector3 normal,
                                   const engine::ViewProjection& projection) {
    // Depths 0 and 1 give two points on the pointer ray, which works for perspective and
    // orthographic views alike.
    const Vector3 nearPoint = projection.unproject({viewPoint.x, viewPoint.y, 0});
    const Vector3 farPoint = projection.unproject({viewPoint.x, viewPoint.y, 1});
    const Vector3 direction = farPoint - nearPoint;
    const float denominator = engine::dot(normal, direction);
    // Written as a negated comparison so that a NaN denominator is rejected too.
    if (!(std::abs(denominator) > 1e-5f)) {
        return std::nullopt;
    }
    // t counts from the near point (0) to the far point (1). With a plane at z = 0, a near z of 10
    // and a far z of -90, it is -10 / -100 = 0.1.
    const float t = engine::dot(normal, origin - nearPoint) / denominator;
    if (!std::isfinite(t)) {
        return std::nullopt;
    }
    const Vector3 v = nearPoint + direction * t - origin;
    // Within about 0.001 of the origin the vector has no reliable direction, and
    // projectedTransform divides by its length.
    if (!(v.lengthSquared() > 1e-6f) || !v.isFinite()) {
        return std::nullopt;
    }
    return v;
}

std::optional<float> rotationStartAngle(WorkspaceDeviceTransformHandle handle,
                                        const scene::SceneDeviceTransform& baseline,
                                        Vector2 viewPoint, Vector3 origin,
                                        const engine::ViewProjection& projection) {
    if (!isRotation(handle)) {
        return std::nullopt;
    }
    const Quaternion q = normalizedQuaternion(rotationOf(baseline));
    const Vector3 axis = q.rotate(localAxis(handle)).normalized();
    const auto v = planeVector(viewPoint, origin, axis, projection);
    if (!v) {
        return std::nullopt;
    }
    // Undoes the baseline rotation, so the angle is relative to the device. With a baseline of 90
    // degrees about Z, a hit along world Y becomes local X and reads as 0.
    const Vector3 local = q.inverse().rotate(*v);
    switch (handle) {
        case WorkspaceDeviceTransformHandle::rotateX:
            return std::atan2(local.z, local.y);
        case WorkspaceDeviceTransformHandle::rotateY:
            // A positive turn about Y carries X towards -Z, hence the sign.
            return std::atan2(-local.z, local.x);
        default:
            return std::atan2(local.y, local.x);
    }
}

WorkspaceDeviceTransformProjectionResult projectedTransform(
    const WorkspaceDeviceTransformDragStart& drag, Vector2 translation,
    const engine::ViewProjection& projection, float documentUnitScale) {
    const float tx = translation.x;
    const float ty = translation.y;
    const Quaternion q = normalizedQuaternion(rotationOf(drag.baseline));
    const Vector3 axis = q.rotate(localAxis(drag.handle)).normalized();
    WorkspaceDeviceTransformProjectionResult result{drag.baseline, std::nullopt};

    if (!isRotation(drag.handle)) {
        const Vector3 p0 = projection.project(drag.originWorld);
        // The second point lies one document unit along the axis, so dx and dy are screen points
        // per unit and w comes out in document units. An axis image of (100, 0) and a drag of (50,
        // 20) give 5000 / 10000 = 0.5; movement across the axis has no effect.
        const Vector3 p1 = projection.project(drag.originWorld + axis * documentUnitScale);
        const float dx = p1.x - p0.x;
        const float dy = p1.y - p0.y;  // downward, as the translation's height
        const float lengthSquared = dx * dx + dy * dy;
        float w = 0;
        if (lengthSquared > 16) {
            w = (tx * dx + ty * dy) / lengthSquared;
        } else {
            // Used when the axis points nearly at the viewer. Right and up both count as positive:
            // (30, -20) moves by 0.5.
            w = (tx - ty) * 0.01f;
        }
        const Vector3 offset = axis * w;
        result.transform.position.x = drag.baseline.position.x + static_cast<double>(offset.x);
        result.transform.position.y = drag.baseline.position.y + static_cast<double>(offset.y);
        result.transform.position.z = drag.baseline.position.z + static_cast<double>(offset.z);
        return result;
    }

    const auto r0 = planeVector(drag.startViewPoint, drag.originWorld, axis, projection);
    const auto r1 = planeVector({drag.startViewPoint.x + tx, drag.startViewPoint.y + ty},
                                drag.originWorld, axis, projection);
    float angle = 0;
    if (!r0 || !r1) {
        angle = (tx + ty) * 0.008f;
    } else {
        const Vector3 a = *r0 / r0->length();
        const Vector3 b = *r1 / r1->length();
        // The sign follows the world axis, and the result stays within half a turn either way: a
        // pointer swept 190 degrees round reads as -170, which leaves the device in the same
        // orientation.
        angle = std::atan2(engine::dot(axis, engine::cross(a, b)), engine::dot(a, b));
    }
    const Quaternion delta{axis.x * std::sin(angle / 2), axis.y * std::sin(angle / 2),
                           axis.z * std::sin(angle / 2), std::cos(angle / 2)};
    // The delta goes on the left because its axis is in world space; on the right it would be
    // taken as an axis in the device's frame.
    Quaternion rotation = delta * q;
    const float length = rotation.length();
    // Renormalising stops rounding from one drag being carried into the next baseline.
    if (std::isfinite(length) && length > 1e-5f) {
        rotation = {rotation.x / length, rotation.y / length, rotation.z / length,
                    rotation.w / length};
    } else {
        rotation = Quaternion::identity();
    }
    result.transform.rotation.x = rotation.x;
    result.transform.rotation.y = rotation.y;
    result.transform.rotation.z = rotation.z;
    result.transform.rotation.w = rotation.w;
    result.rotationRadians = angle;
    return result;
}

bool approximatelyEqual(const scene::SceneDeviceTransform& a,
                        const scene::SceneDeviceTransform& b) {
    const bool position = close(a.position.x, b.position.x) && close(a.position.y, b.position.y) &&
                          close(a.position.z, b.position.z);
    const bool scale =
        close(a.scale.x, b.scale.x) && close(a.scale.y, b.scale.y) && close(a.scale.z, b.scale.z);
    const auto& p = a.rotation;
    const auto& r = b.rotation;
    const bool same = close(p.x, r.x) && close(p.y, r.y) && close(p.z, r.z) && close(p.w, r.w);
    // All four components must be opposite at once, as with (0, 0, 0, 1) and (0, 0, 0, -1), which
    // describe the same orientation.
    const bool negated = std::abs(p.x + r.x) < 1e-5 && std::abs(p.y + r.y) < 1e-5 &&
                         std::abs(p.z + r.z) < 1e-5 && std::abs(p.w + r.w) < 1e-5;
    return position && scale && (same || negated);
}

}  // namespace mirel::canvas::WorkspaceDeviceTransformMath
