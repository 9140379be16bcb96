/*
 * Works out the articulation values of each device at a timeline time by starting from the values
 * stored on the devices and overwriting those that clips animate. evaluate turns the document's
 * devices into static evaluations, groups the clips by target instance and articulation, and
 * reduces each group to one number. The shared evaluation support does that reduction and reaches
 * the clip fields through a small accessor. An evaluation also converts to and from JSON as an
 * instance identifier with an object of numbers.
 */
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationTimelineEvaluator.h"

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneClipEvaluationSupport.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {

struct ArticulationAccess {
    double startValue(const SceneDeviceArticulationAnimationClip& clip) const {
        return clip.startValue;
    }
    double endValue(const SceneDeviceArticulationAnimationClip& clip) const {
        return clip.endValue;
    }
    double keyframeValue(const SceneDeviceArticulationKeyframe& keyframe) const {
        return keyframe.value;
    }
    // Articulation values are not limited here; the canvas limits what it shows.
    double interpolated(double value) const { return value; }
};

}  // namespace

SceneDeviceArticulationEvaluation SceneDeviceArticulationEvaluation::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceArticulationEvaluation evaluation;
    evaluation.targetInstanceID = reader.string("targetInstanceID");
    const JSONRecordReader values = reader.object("values");
    for (const auto& [articulation, articulationValue] : values.members()) {
        // The member names are data rather than a fixed set, so whatever names the object holds
        // become the keys of the map.
        evaluation.values[articulation] = values.number(articulation);
    }
    return evaluation;
}

JSONValue SceneDeviceArticulationEvaluation::toJSON() const {
    JSONObject object;
    for (const auto& [articulation, value] : values) {
        object.set(articulation, value);
    }
    return JSONValue(JSONObject{{"targetInstanceID", targetInstanceID},
                                {"values", JSONValue(std::move(object))}});
}

namespace SceneDeviceArticulationTimelineEvaluator {

std::vector<SceneDeviceArticulationEvaluation> staticEvaluations(
    const std::vector<SceneDeviceInstance>& devices) {
    std::vector<SceneDeviceArticulationEvaluation> evaluations;
    evaluations.reserve(devices.size());
    for (const SceneDeviceInstance& device : devices) {
        evaluations.push_back({device.id, device.articulationValues});
    }
    return evaluations;
}

std::vector<SceneDeviceArticulationEvaluation> evaluate(const SceneDocument& document,
                                                        double timeSeconds) {
    namespace support = SceneClipEvaluationSupport;
    const std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(document);
    std::vector<SceneDeviceArticulationEvaluation> evaluations = staticEvaluations(devices);
    // Leaves before the clips are read, so a document that fails this check yields its stored
    // values whatever the time.
    if (!support::isAnimatable(document)) {
        return evaluations;
    }
    const double t = support::evaluationTime(timeSeconds, document.canvas.duration);
    const auto groups =
        support::grouped(SceneDeviceArticulationAnimationProjection::clips(document),
                         &SceneDeviceArticulationAnimationClip::articulationID);
    for (SceneDeviceArticulationEvaluation& evaluation : evaluations) {
        // The lookup starts from the devices, so clips whose target instance is not among them
        // change nothing and add no evaluation.
        const auto deviceGroups = groups.find(evaluation.targetInstanceID);
        if (deviceGroups == groups.end()) {
            continue;
        }
        for (const auto& [articulation, group] : deviceGroups->second) {
            // Replaces the stored value, or adds an entry if the device stores none: a stored 0.2
            // with a group value of 0.5 gives 0.5, while articulations without clips keep theirs.
            evaluation.values[articulation] = support::groupValue(group, t, ArticulationAccess{});
        }
    }
    return evaluations;
}

}  // namespace SceneDeviceArticulationTimelineEvaluator

}  // namespace mirel::scene
