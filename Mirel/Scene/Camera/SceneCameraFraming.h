#pragma once

#include <optional>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraSettings.h"

namespace mirel::scene {

class SceneDocument;

// Framing of the authored camera around what a scene shows. Everything the camera must keep in
// view (devices and their labels) is summarised as one sphere in document units; a camera that
// looks at the sphere's centre from far enough keeps it whole from every orbit angle, so a reset
// and every orbiting motion stay in frame.
namespace SceneCameraFraming {

struct Sphere {
    SceneCameraSettings::Vector3 center;
    double radius = 0;

    friend bool operator==(const Sphere&, const Sphere&) = default;
};

// Room left between the sphere and the frame's nearer edge, as a factor on the radius.
inline constexpr double kMargin = 1.08;

// The vertical and horizontal half angles (radians) of a vertical field of view at an aspect
// (width / height); absent when either is not finite and positive or the angle leaves 0...180.
std::optional<std::pair<double, double>> halfAngles(double fieldOfViewDegrees, double aspect);

// The canvas aspect of a document (width / height), 16:9 when the canvas has no usable size.
double aspect(const SceneDocument& document);

// The base camera looking straight at the sphere along the rig's -Z axis from the nearest
// distance that keeps the whole sphere (times the margin) inside the frame: pivot at the centre,
// local position (0, 0, distance), orbit unchanged, focus at the centre. The base comes back
// unchanged when the sphere or the lens is unusable.
SceneCameraSettings framed(const SceneCameraSettings& base, const Sphere& sphere, double aspect);

// The smallest factor on a set of rig-local camera positions (each looking along the rig's -Z
// axis at the pivot's side) that keeps the sphere, centred at the pivot, inside the frame at
// every position. Absent when a position can never hold the sphere (it looks away from it) or
// the input is unusable.
std::optional<double> positionScale(const std::vector<SceneCameraSettings::Vector3>& positions,
                                    const Sphere& sphere, double fieldOfViewDegrees, double aspect);

}  // namespace SceneCameraFraming

// What the framing measures: the bounds of a document's devices and labels. Implemented over the
// device catalog, whose models know their sizes.
class SceneFramingBoundsProviding {
public:
    virtual ~SceneFramingBoundsProviding() = default;
    // The sphere around every device of the document and its labels; absent without devices or
    // when no device can be measured.
    virtual std::optional<SceneCameraFraming::Sphere> framingSphere(
        const SceneDocument& document) const = 0;
};

}  // namespace mirel::scene
