/*
 * Works out how far a camera must stand for a sphere to fit the frame. halfAngles rejects an
 * unusable lens or aspect for both solvers: framed finds one centred distance, and positionScale
 * finds one factor for several positions that may be off centre.
 */
#include "Mirel/Scene/Camera/SceneCameraFraming.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene::SceneCameraFraming {

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr double kMaximumDistance = 10000;

bool usable(const Sphere& sphere) {
    return std::isfinite(sphere.center.x) && std::isfinite(sphere.center.y) &&
           std::isfinite(sphere.center.z) && std::isfinite(sphere.radius) && sphere.radius > 0;
}

}  // namespace

std::optional<std::pair<double, double>> halfAngles(double fieldOfViewDegrees, double aspect) {
    if (!std::isfinite(fieldOfViewDegrees) || !(fieldOfViewDegrees > 0) ||
        !(fieldOfViewDegrees < 180) || !std::isfinite(aspect) || !(aspect > 0)) {
        return std::nullopt;
    }
    const double vertical = fieldOfViewDegrees * kDegreesToRadians / 2;
    // The aspect scales the tangent, not the angle: 90 degrees at aspect 2 gives 45 degrees
    // vertically and about 63.4 horizontally.
    const double horizontal = std::atan(std::tan(vertical) * aspect);
    return std::pair{vertical, horizontal};
}

double aspect(const SceneDocument& document) {
    const auto& canvas = document.canvas;
    if (canvas.width > 0 && canvas.height > 0)
        return static_cast<double>(canvas.width) / static_cast<double>(canvas.height);
    return 16.0 / 9.0;
}

SceneCameraSettings framed(const SceneCameraSettings& base, const Sphere& sphere, double aspect) {
    const auto angles = halfAngles(base.fieldOfViewDegrees, aspect);
    if (!angles || !usable(sphere))
        return base;
    // The tighter direction decides, which is the horizontal one when the aspect is below 1.
    const double narrower = std::min(angles->first, angles->second);
    // The sphere touches a frustum plane where distance times the sine of the half angle equals
    // the radius, hence sine and not tangent. Radius 1 with a 30 degree half angle gives 1.08 /
    // 0.5 = 2.16.
    const double distance =
        std::min(kMaximumDistance, sphere.radius * kMargin / std::sin(narrower));
    SceneCameraSettings result = base;
    result.rig.pivot = sphere.center;
    result.rig.cameraLocalPosition = {0, 0, distance};
    result.lensEffects.focusBlur.focusDistance = distance;
    return result;
}

std::optional<double> positionScale(const std::vector<SceneCameraSettings::Vector3>& positions,
                                    const Sphere& sphere, double fieldOfViewDegrees,
                                    double aspect) {
    const auto angles = halfAngles(fieldOfViewDegrees, aspect);
    if (!angles || !usable(sphere) || positions.empty())
        return std::nullopt;
    const double radius = sphere.radius * kMargin;
    double scale = 0;
    // Seen from a camera at s * p looking down -Z, the centre sits at -s * p. It stays inside the
    // frustum plane of half angle h across an offset o when s * (z sin h - |o| cos h) >= radius.
    for (const auto& p : positions) {
        for (const auto& [offset, half] : {std::pair{p.y, angles->first}, {p.x, angles->second}}) {
            // With z 10 and a 30 degree half angle, offset 0 leaves room 5, while offset 3 leaves
            // about 2.4 and so needs about twice the scale.
            const double room = p.z * std::sin(half) - std::abs(offset) * std::cos(half);
            // Room grows in proportion to the scale, so zero or negative room cannot be mended by
            // any factor, and one such position fails the whole set.
            if (!std::isfinite(room) || !(room > 0))
                return std::nullopt;
            scale = std::max(scale, radius / room);
        }
    }
    if (!std::isfinite(scale) || !(scale > 0))
        return std::nullopt;
    return scale;
}

}  // namespace mirel::scene::SceneCameraFraming
