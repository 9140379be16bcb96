#pragma once

#include <variant>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The inner control points of a cubic Bezier from (0, 0) to (1, 1): x is linear progress, y eased.
struct SceneCubicBezierTiming {
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;

    friend bool operator==(const SceneCubicBezierTiming&, const SceneCubicBezierTiming&) = default;
    static SceneCubicBezierTiming fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// A damped spring carrying the eased progress from 0 towards 1; its time is the linear progress.
struct SceneSpringTiming {
    double mass = 1;
    double stiffness = 100;
    double damping = 10;
    double initialVelocity = 0;

    friend bool operator==(const SceneSpringTiming&, const SceneSpringTiming&) = default;
    static SceneSpringTiming fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// The curve an animated change follows from its start value to its end value.
// JSON: {"kind": "cubic_bezier", "cubicBezier": {...}}, {"kind": "spring", "spring": {...}},
// {"kind": "jump"}, {"kind": "linear"} or {"kind": "jump_cut"}.
struct SceneMotionTiming {
    enum class Kind { cubicBezier, spring, jump, linear, jumpCut };
    // Switches to the end value as soon as progress leaves 0.
    struct Jump {
        friend bool operator==(const Jump&, const Jump&) = default;
    };
    // Follows the progress unchanged.
    struct Linear {
        friend bool operator==(const Linear&, const Linear&) = default;
    };
    // Holds the start value until progress reaches 1.
    struct JumpCut {
        friend bool operator==(const JumpCut&, const JumpCut&) = default;
    };

    std::variant<SceneCubicBezierTiming, SceneSpringTiming, Jump, Linear, JumpCut> value = Linear{};

    static SceneMotionTiming cubicBezier(const SceneCubicBezierTiming& curve) { return {curve}; }
    static SceneMotionTiming cubicBezier(double x1, double y1, double x2, double y2) {
        return {SceneCubicBezierTiming{x1, y1, x2, y2}};
    }
    static SceneMotionTiming spring(const SceneSpringTiming& spring) { return {spring}; }
    static SceneMotionTiming jump() { return {Jump{}}; }
    static SceneMotionTiming linear() { return {Linear{}}; }
    static SceneMotionTiming jumpCut() { return {JumpCut{}}; }

    Kind kind() const { return static_cast<Kind>(value.index()); }
    // The payload of the Bezier or spring case, else nothing.
    const SceneCubicBezierTiming* cubicBezierCurve() const {
        return std::get_if<SceneCubicBezierTiming>(&value);
    }
    const SceneSpringTiming* springParameters() const {
        return std::get_if<SceneSpringTiming>(&value);
    }

    friend bool operator==(const SceneMotionTiming&, const SceneMotionTiming&) = default;
    // Throws JSONDecodingFailure for a missing or unknown "kind" or a missing payload.
    static SceneMotionTiming fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// Throws SceneDomainFailure (invalid_animation_clip) when a Bezier or spring timing has
// parameters the system does not support.
namespace SceneMotionTimingValidator {
void validate(const SceneMotionTiming& timing);
}  // namespace SceneMotionTimingValidator

}  // namespace mirel::scene
