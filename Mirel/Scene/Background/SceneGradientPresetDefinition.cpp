/*
 * Resolves where a preset layer's gradient starts and ends in the unit square: a radial geometry
 * hands back its stored points, a linear one takes them from a table of named directions or
 * computes them from an angle.
 */
#include "Mirel/Scene/Background/SceneGradientPresetDefinition.h"

#include <cmath>
#include <numbers>

namespace mirel::scene {
namespace {

using Endpoints = std::pair<SceneBackgroundPoint, SceneBackgroundPoint>;

Endpoints linearEndpoints(const SceneGradientPresetLinearDirection& direction) {
    using Kind = SceneGradientPresetLinearDirection::Kind;
    switch (direction.kind) {
        case Kind::top:
            return {{0.5, 1}, {0.5, 0}};
        case Kind::left:
            return {{1, 0.5}, {0, 0.5}};
        case Kind::right:
            return {{0, 0.5}, {1, 0.5}};
        case Kind::bottom:
            return {{0.5, 0}, {0.5, 1}};
        case Kind::degrees:
            break;
    }
    // The sine is added to the end point's y, so 0 degrees runs from (1, 0.5) to (0, 0.5) like
    // left, and 90 degrees from (0.5, 0) to (0.5, 1) like bottom, up to rounding. The length stays
    // 1, so 45 degrees ends near (0.15, 0.85), short of the corner.
    const double t = direction.angleDegrees * std::numbers::pi / 180;
    const double cosine = std::cos(t);
    const double sine = std::sin(t);
    return {{(1 + cosine) / 2, (1 - sine) / 2}, {(1 - cosine) / 2, (1 + sine) / 2}};
}

}  // namespace

std::pair<SceneBackgroundPoint, SceneBackgroundPoint>
SceneGradientPresetGeometry::resolvedEndpoints() const {
    if (const auto* radial = std::get_if<Radial>(&value)) {
        return {radial->startPoint, radial->endPoint};
    }
    return linearEndpoints(std::get<Linear>(value).direction);
}

}  // namespace mirel::scene
