#pragma once

#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Camera/SceneMotionTiming.h"

namespace mirel::scene {

struct SceneDocument;

// The camera at one timeline time: complete settings plus the orientation they describe.
struct SceneCameraEvaluation {
    SceneCameraSettings settings;
    SceneCameraOrientation orientation;

    friend bool operator==(const SceneCameraEvaluation&, const SceneCameraEvaluation&) = default;
};

// Pure functions that answer what the scene camera looks like at a timeline time, and the easing
// curves every clip evaluator shares. Nothing here fails or keeps state.
namespace SceneCameraTimelineEvaluator {

// The camera at timeline time `time` (seconds; clamped to the canvas, a non-finite time counts as
// 0): the authored camera without playable clips, the first clip's start state before it, the last
// reached end state between and after clips, and the eased interpolation inside a clip. Focus blur
// is switched on or off for the camera as a whole, never per clip.
SceneCameraEvaluation evaluate(const SceneDocument& document, double time);

// The eased progress of a cubic Bezier at linear progress `progress` (bounded Newton steps, then
// bisection). 0 at 0 and 1 at 1; may leave 0...1 for control points outside it.
double cubicBezierProgress(double progress, const SceneCubicBezierTiming& curve);
// A spring displaced from 0 towards 1 at time `progress` (linear progress, not seconds).
double springProgress(double progress, const SceneSpringTiming& spring);
// The eased progress of any timing; a non-finite result falls back to the linear progress.
double easedProgress(double progress, const SceneMotionTiming& timing);

// Spherical interpolation along the shorter arc; progress outside 0...1 extrapolates.
SceneCameraOrientation slerp(const SceneCameraOrientation& from, const SceneCameraOrientation& to,
                             double progress);
// f-numbers interpolated in reciprocal space, never beyond the two end apertures.
double interpolatedFStop(double start, double end, double progress);
// Settings blocks interpolated at `progress` with every bounded value clamped.
SceneCameraSettings::ImageAdjustments imageAdjustments(
    const SceneCameraSettings::ImageAdjustments& a, const SceneCameraSettings::ImageAdjustments& b,
    double progress);
SceneCameraSettings::LensEffects lensEffects(const SceneCameraSettings::LensEffects& a,
                                             const SceneCameraSettings::LensEffects& b,
                                             double progress);

}  // namespace SceneCameraTimelineEvaluator

}  // namespace mirel::scene
