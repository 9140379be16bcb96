#pragma once

#include <map>
#include <string>
#include <vector>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

struct SceneDocument;
struct SceneDeviceInstance;

// The scroll progress of every screen slot with clips of one device instance.
struct SceneDeviceScreenScrollEvaluation {
    std::string targetInstanceID;
    std::map<std::string, double> verticalProgressByScreenSlotID;

    friend bool operator==(const SceneDeviceScreenScrollEvaluation&,
                           const SceneDeviceScreenScrollEvaluation&) = default;
    static SceneDeviceScreenScrollEvaluation fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// Answers, for a timeline time, how far every animated screen of every device is scrolled.
// Runs once per displayed or rendered frame and reads only the records' typed clips.
namespace SceneDeviceScreenScrollTimelineEvaluator {

// One evaluation per device instance in scene order. A document whose animation cannot be shown
// safely scrolls nothing. Throws only what reading the devices throws (SceneDomainFailure).
std::vector<SceneDeviceScreenScrollEvaluation> evaluate(const SceneDocument& document,
                                                        double timeSeconds);
// Every device with an empty map.
std::vector<SceneDeviceScreenScrollEvaluation> staticEvaluations(
    const std::vector<SceneDeviceInstance>& devices);

}  // namespace SceneDeviceScreenScrollTimelineEvaluator

// The scroll progress the live canvas shows for one timeline time: instance to slot to progress.
struct WorkspaceDeviceScreenScrollTimelinePresentation {
    std::map<std::string, std::map<std::string, double>> verticalProgressByInstanceID;

    WorkspaceDeviceScreenScrollTimelinePresentation() = default;
    // Empty when the document's devices cannot be read.
    WorkspaceDeviceScreenScrollTimelinePresentation(const SceneDocument& document,
                                                    double timelineTimeSeconds);

    friend bool operator==(const WorkspaceDeviceScreenScrollTimelinePresentation&,
                           const WorkspaceDeviceScreenScrollTimelinePresentation&) = default;
};

}  // namespace mirel::scene
