/*
 * Works out how far each device's screens are scrolled at one timeline time. The evaluation starts
 * from one empty entry per device, groups the screen scroll clips by target device and screen
 * slot, and fills in a value for each slot that has clips; a document that is not animatable keeps
 * the empty entries. The presentation type at the end turns that list into a map keyed by instance
 * and stays empty when the devices cannot be read. The JSON pair stores one evaluation as an
 * instance identifier and an object of slot to progress.
 */
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollTimelineEvaluator.h"

#include "Mirel/Scene/Clips/SceneClipEvaluationSupport.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationProjection.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {

// Handed to support::groupValue as the accessor through which vertical progress is read from clips
// and keyframes.
struct ScrollAccess {
    double startValue(const SceneDeviceScreenScrollAnimationClip& clip) const {
        return clip.startVerticalProgress;
    }
    double endValue(const SceneDeviceScreenScrollAnimationClip& clip) const {
        return clip.endVerticalProgress;
    }
    double keyframeValue(const SceneDeviceScreenScrollKeyframe& keyframe) const {
        return keyframe.verticalProgress;
    }
    // Limits a value to 0..1: 1.08 becomes 1 and -0.02 becomes 0. NaN fails both comparisons and
    // comes back unchanged.
    double interpolated(double value) const {
        if (value <= 0) {
            return 0;
        }
        return value > 1 ? 1 : value;
    }
};

}  // namespace

SceneDeviceScreenScrollEvaluation SceneDeviceScreenScrollEvaluation::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceScreenScrollEvaluation evaluation;
    evaluation.targetInstanceID = reader.string("targetInstanceID");
    const JSONRecordReader progress = reader.object("verticalProgressByScreenSlotID");
    // Slot identifiers are data, not fixed keys, so the members are walked and each one is read by
    // its own name.
    for (const auto& [slot, slotValue] : progress.members()) {
        evaluation.verticalProgressByScreenSlotID[slot] = progress.number(slot);
    }
    return evaluation;
}

JSONValue SceneDeviceScreenScrollEvaluation::toJSON() const {
    JSONObject progress;
    for (const auto& [slot, value] : verticalProgressByScreenSlotID) {
        progress.set(slot, value);
    }
    return JSONValue(
        JSONObject{{"targetInstanceID", targetInstanceID},
                   {"verticalProgressByScreenSlotID", JSONValue(std::move(progress))}});
}

namespace SceneDeviceScreenScrollTimelineEvaluator {

std::vector<SceneDeviceScreenScrollEvaluation> staticEvaluations(
    const std::vector<SceneDeviceInstance>& devices) {
    std::vector<SceneDeviceScreenScrollEvaluation> evaluations;
    evaluations.reserve(devices.size());
    for (const SceneDeviceInstance& device : devices) {
        // An empty map means that no clip drives a slot of this device, which is not the same as a
        // slot with progress 0.
        evaluations.push_back({device.id, {}});
    }
    return evaluations;
}

std::vector<SceneDeviceScreenScrollEvaluation> evaluate(const SceneDocument& document,
                                                        double timeSeconds) {
    namespace support = SceneClipEvaluationSupport;
    const std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(document);
    // Built before the check below, so the early return still has one entry per device in scene
    // order.
    std::vector<SceneDeviceScreenScrollEvaluation> evaluations = staticEvaluations(devices);
    if (!support::isAnimatable(document)) {
        return evaluations;
    }
    const double t = support::evaluationTime(timeSeconds, document.canvas.duration);
    const auto groups =
        support::grouped(SceneDeviceScreenScrollAnimationProjection::clips(document),
                         &SceneDeviceScreenScrollAnimationClip::screenSlotID);
    // Walks the devices and not the groups, which keeps the device order and means that a clip
    // whose target does not exist adds no entry.
    for (SceneDeviceScreenScrollEvaluation& evaluation : evaluations) {
        const auto deviceGroups = groups.find(evaluation.targetInstanceID);
        if (deviceGroups == groups.end()) {
            continue;
        }
        for (const auto& [slot, group] : deviceGroups->second) {
            evaluation.verticalProgressByScreenSlotID[slot] =
                support::groupValue(group, t, ScrollAccess{});
        }
    }
    return evaluations;
}

}  // namespace SceneDeviceScreenScrollTimelineEvaluator

WorkspaceDeviceScreenScrollTimelinePresentation::WorkspaceDeviceScreenScrollTimelinePresentation(
    const SceneDocument& document, double timelineTimeSeconds) {
    try {
        for (auto& evaluation :
             SceneDeviceScreenScrollTimelineEvaluator::evaluate(document, timelineTimeSeconds)) {
            // Moves the slot map out of the returned list, which is not used again. A device
            // without clips gets an entry too, with an empty map.
            verticalProgressByInstanceID[evaluation.targetInstanceID] =
                std::move(evaluation.verticalProgressByScreenSlotID);
        }
    } catch (const SceneDomainFailure&) {
        // Leaves the map empty, not partly filled. Exceptions of other types still reach the
        // caller.
        verticalProgressByInstanceID.clear();
    }
}

}  // namespace mirel::scene
