#pragma once

#include <string>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceTransform.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

struct SceneDocument;
struct SceneDeviceInstance;

// Where one device instance stands at a timeline time.
struct SceneDeviceTransformEvaluation {
    std::string targetInstanceID;
    SceneDeviceTransform transform;

    friend bool operator==(const SceneDeviceTransformEvaluation&,
                           const SceneDeviceTransformEvaluation&) = default;
    static SceneDeviceTransformEvaluation fromJSON(const JSONValue& value,
                                                   const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// Answers, for a timeline time, where every device is. Runs once per displayed or rendered frame.
namespace SceneDeviceTransformTimelineEvaluator {

// One evaluation per device instance in scene order. A document whose animation cannot be shown
// safely shows every device at its stored transform. Throws only what reading the devices throws.
std::vector<SceneDeviceTransformEvaluation> evaluate(const SceneDocument& document,
                                                     double timeSeconds);
std::vector<SceneDeviceTransformEvaluation> staticEvaluations(
    const std::vector<SceneDeviceInstance>& devices);
// Position and scale interpolated and clamped, rotation along the shorter arc; the extension
// fields come from `from`.
SceneDeviceTransform interpolated(const SceneDeviceTransform& from, const SceneDeviceTransform& to,
                                  double progress);
// Spherical interpolation of two rotations (a zero rotation counts as the identity); progress
// outside 0...1 extrapolates along the same great circle. Extension fields come from `from`.
SceneDeviceQuaternion interpolatedQuaternion(const SceneDeviceQuaternion& from,
                                             const SceneDeviceQuaternion& to, double progress);

}  // namespace SceneDeviceTransformTimelineEvaluator

}  // namespace mirel::scene
