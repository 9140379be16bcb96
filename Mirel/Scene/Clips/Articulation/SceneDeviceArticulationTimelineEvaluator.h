#pragma once

#include <map>
#include <string>
#include <vector>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

struct SceneDocument;
struct SceneDeviceInstance;

// The articulation values of one device instance at a timeline time.
struct SceneDeviceArticulationEvaluation {
    std::string targetInstanceID;
    std::map<std::string, double> values;

    friend bool operator==(const SceneDeviceArticulationEvaluation&,
                           const SceneDeviceArticulationEvaluation&) = default;
    static SceneDeviceArticulationEvaluation fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// Answers, for a timeline time, the value of every articulation of every device: clips decide the
// articulations they animate, stored values the others. Runs once per displayed or rendered frame.
namespace SceneDeviceArticulationTimelineEvaluator {

// One evaluation per device instance in scene order. A document whose animation cannot be shown
// safely shows the stored values. Throws only what reading the devices throws.
std::vector<SceneDeviceArticulationEvaluation> evaluate(const SceneDocument& document,
                                                        double timeSeconds);
// Every device with its stored articulation values.
std::vector<SceneDeviceArticulationEvaluation> staticEvaluations(
    const std::vector<SceneDeviceInstance>& devices);

}  // namespace SceneDeviceArticulationTimelineEvaluator

}  // namespace mirel::scene
