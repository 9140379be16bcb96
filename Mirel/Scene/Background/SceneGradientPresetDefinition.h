#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/Background/SceneBackgroundPoint.h"
#include "Mirel/Scene/Background/SceneGradientPresetID.h"

namespace mirel::scene {

// The drawing recipe of a built-in gradient preset. These types exist only inside the built-in
// catalog: they have no JSON or other persisted form.

// How a layer combines with what lies below it (separable blend modes of W3C compositing).
enum class SceneGradientPresetBlendMode {
    normal,
    screen,
    softLight,
    multiply,
    lighten,
    colorBurn,
    overlay
};

// The direction of a linear layer: one of four named directions or an angle in degrees.
struct SceneGradientPresetLinearDirection {
    enum class Kind { top, left, right, bottom, degrees };

    Kind kind = Kind::top;
    double angleDegrees = 0;  // only meaningful for Kind::degrees

    static SceneGradientPresetLinearDirection top() { return {Kind::top, 0}; }
    static SceneGradientPresetLinearDirection left() { return {Kind::left, 0}; }
    static SceneGradientPresetLinearDirection right() { return {Kind::right, 0}; }
    static SceneGradientPresetLinearDirection bottom() { return {Kind::bottom, 0}; }
    static SceneGradientPresetLinearDirection degrees(double angle) {
        return {Kind::degrees, angle};
    }

    friend bool operator==(const SceneGradientPresetLinearDirection&,
                           const SceneGradientPresetLinearDirection&) = default;
};

// Where a layer's gradient runs: linearly in a direction, or radially from a centre (start) to a
// rim point (end), in the unit square of the background raster.
struct SceneGradientPresetGeometry {
    struct Linear {
        SceneGradientPresetLinearDirection direction;
        friend bool operator==(const Linear&, const Linear&) = default;
    };
    struct Radial {
        SceneBackgroundPoint startPoint;
        SceneBackgroundPoint endPoint;
        friend bool operator==(const Radial&, const Radial&) = default;
    };

    std::variant<Linear, Radial> value;

    static SceneGradientPresetGeometry linear(SceneGradientPresetLinearDirection direction) {
        return {Linear{direction}};
    }
    static SceneGradientPresetGeometry radial(SceneBackgroundPoint startPoint,
                                              SceneBackgroundPoint endPoint) {
        return {Radial{startPoint, endPoint}};
    }

    // The start and end point of the layer's gradient. Named directions come from a fixed table;
    // an angle d gives the unit-length segment through the centre from
    // ((1 + cos t)/2, (1 - sin t)/2) to ((1 - cos t)/2, (1 + sin t)/2), t = d in radians.
    std::pair<SceneBackgroundPoint, SceneBackgroundPoint> resolvedEndpoints() const;

    friend bool operator==(const SceneGradientPresetGeometry&,
                           const SceneGradientPresetGeometry&) = default;
};

// A colour at a position along the layer's gradient (0 at the start point, 1 at the end point;
// positions outside 0...1 are allowed).
struct SceneGradientPresetStop {
    double location = 0;
    SceneBackgroundColor color;

    friend bool operator==(const SceneGradientPresetStop&,
                           const SceneGradientPresetStop&) = default;
};

struct SceneGradientPresetLayer {
    SceneGradientPresetGeometry geometry;
    std::vector<SceneGradientPresetStop> stops;
    // A colour under this layer's own gradient, inside the layer.
    std::optional<SceneBackgroundColor> backgroundColor;
    SceneGradientPresetBlendMode blendMode = SceneGradientPresetBlendMode::normal;

    friend bool operator==(const SceneGradientPresetLayer&,
                           const SceneGradientPresetLayer&) = default;
};

// One built-in preset: layers painted in order (first at the bottom) over the base colour, or over
// transparent black without one.
struct SceneGradientPresetDefinition {
    SceneGradientPresetID id;
    std::string displayName;
    std::optional<SceneBackgroundColor> backgroundColor;
    std::vector<SceneGradientPresetLayer> layers;

    friend bool operator==(const SceneGradientPresetDefinition&,
                           const SceneGradientPresetDefinition&) = default;
};

}  // namespace mirel::scene
