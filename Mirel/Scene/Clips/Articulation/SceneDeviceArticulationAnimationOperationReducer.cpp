/*
 * Changes the values at one timeline boundary of one articulation, working on a copy of the
 * document. The request is checked first: identifiers and list shape, then the device, then that
 * all named ends share a time. Next the updates are grouped by clip, applied to typed clips and
 * validated against the original document. Last, the same updates are patched into each clip's raw
 * JSON, and the record rebuilt from it must equal the validated clip. The typed edit and the JSON
 * patch therefore have to follow the same rules.
 */
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationOperationReducer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationEndpointValidator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipMessages.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Clips/SceneClipTimeRange.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene::SceneDeviceArticulationAnimationOperationReducer {

namespace {

using DomainCode = SceneDomainFailure::Code;
using ArticulationClip = SceneDeviceArticulationAnimationClip;
using Update = SceneDeviceArticulationAnimationEndpointUpdate;
using Endpoint = SceneDeviceArticulationAnimationEndpoint;

constexpr std::string_view kExpectedDeviceInvalid = "The expected device identity is invalid.";
constexpr std::string_view kTargetMissing = "The articulation animation target no longer exists.";
constexpr std::string_view kTargetMissingAction = "Reload the project and choose a device.";
constexpr std::string_view kTargetDeviceChanged =
    "The articulation animation target device changed.";
constexpr std::string_view kTargetDeviceChangedAction = "Reload the device and try again.";
constexpr std::string_view kArticulationClipMissing =
    "The articulation animation clip no longer exists.";
constexpr std::string_view kWrongArticulation = "The clip does not target that articulation.";
constexpr std::string_view kWrongArticulationAction =
    "Choose supported articulation animation values.";
constexpr std::string_view kBoundaryNotShared =
    "Atomic articulation updates must share one timeline boundary.";
constexpr std::string_view kArticulationUpdateNotPrepared =
    "The endpoint update could not be prepared.";
constexpr std::string_view kNotVerified = "The endpoint update could not be verified.";
constexpr std::string_view kStoredClipInvalid = "The stored animation clip is invalid.";

[[noreturn]] void failWithoutRetry(DomainCode code, std::string_view message,
                                   std::string_view action = kReloadTimelineAction) {
    throwClipFailure(code, message, false, action);
}

// Guards against an outdated request: the instance must still exist and still hold the device the
// caller expected. A missing instance is not retryable, a changed device is.
void requireDevice(const std::string& instanceID, const std::string& expectedDeviceID,
                   const SceneDocument& document) {
    const std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(document);
    const auto device = std::find_if(devices.begin(), devices.end(), [&](const auto& instance) {
        return instance.id == instanceID;
    });
    if (device == devices.end()) {
        failWithoutRetry(DomainCode::deviceNotFound, kTargetMissing, kTargetMissingAction);
    }
    if (device->deviceID != expectedDeviceID) {
        throwClipFailure(DomainCode::invalidDevice, kTargetDeviceChanged, true,
                         kTargetDeviceChangedAction);
    }
}

// The stored clip of the update, which must animate the given instance and articulation.
ArticulationClip requireClip(const std::string& clipID, const std::string& targetInstanceID,
                             const std::string& articulationID, const SceneDocument& document) {
    // Checks the whole document before the clip is read. It runs again on every call: two updates
    // on two clips reach it four times, twice for the times and twice for the groups.
    SceneDeviceArticulationAnimationClipValidator::ensureEditableAnimationPath(document);
    auto clip = SceneDeviceArticulationAnimationProjection::clip(clipID, document);
    if (!clip) {
        failWithoutRetry(DomainCode::animationClipNotFound, kArticulationClipMissing);
    }
    // Matching the clip identifier is not enough; a clip of another instance or articulation would
    // otherwise be edited under the wrong target.
    if (clip->targetInstanceID != targetInstanceID || clip->articulationID != articulationID) {
        throwClipFailure(DomainCode::invalidAnimationClip, kWrongArticulation, true,
                         kWrongArticulationAction);
    }
    return *clip;
}

void requireSharedEndpointTime(const std::vector<Update>& updates, const SceneDocument& document) {
    if (updates.empty()) {
        failWithoutRetry(DomainCode::invalidAnimationClip, kBoundaryNotShared);
    }
    std::vector<double> times;
    for (const Update& update : updates) {
        const ArticulationClip clip =
            requireClip(update.clipID, update.targetInstanceID, update.articulationID, document);
        times.push_back(update.endpoint == Endpoint::start ? clip.startTimeSeconds
                                                           : clip.endTimeSeconds);
    }
    for (double time : times) {
        // Each time is compared with the first. For clips from 0 to 2 and 2 to 5, the first one's
        // end and the second one's start both give 2 and pass; the two ends give 2 and 5, a gap of
        // 3 to hold against the tolerance. The negated test also refuses NaN, for which every
        // comparison is false.
        if (!(std::fabs(time - times.front()) <= SceneClipTimeRange::kTolerance)) {
            failWithoutRetry(DomainCode::invalidAnimationClip, kBoundaryNotShared);
        }
    }
}

// Edits the raw JSON rather than encoding the typed clip, so keys the typed clip does not know are
// carried over unchanged.
JSONValue patch(const JSONValue& rawClip, const std::vector<Update>& updates) {
    const JSONObject* stored = rawClip.object();
    if (stored == nullptr) {
        failWithoutRetry(DomainCode::invalidAnimationClip, kStoredClipInvalid);
    }
    JSONObject object = *stored;
    for (const Update& update : updates) {
        if (update.endpoint == Endpoint::start) {
            object.set("startValue", update.value);
            continue;
        }
        object.set("endValue", update.value);
        const JSONValue* keyframes = object.find("keyframes");
        const JSONArray* array = keyframes ? keyframes->array() : nullptr;
        // Missing, null or empty keyframes leave "endValue" as the sole change, matching the typed
        // edit in updateEndpoints.
        if (array == nullptr || array->empty() || array->back().object() == nullptr) {
            continue;
        }
        // The found array belongs to the object being edited, so the change is made on a copy and
        // set back whole.
        JSONArray changed = *array;
        JSONObject last = *changed.back().object();
        last.set("value", update.value);
        changed.back() = JSONValue(std::move(last));
        object.set("keyframes", JSONValue(std::move(changed)));
    }
    return JSONValue(std::move(object));
}

}  // namespace

SceneDocument updateEndpoints(const std::string& expectedDeviceID,
                              const std::vector<Update>& updates, const SceneDocument& document) {
    if (!SceneClipText::isSafeIdentifier(expectedDeviceID)) {
        failWithoutRetry(DomainCode::invalidAnimationClip, kExpectedDeviceInvalid);
    }
    // Called for its exceptions, as the list comes back unchanged. It must precede front(), and it
    // guarantees one shared instance and articulation, so the first update can stand for all
    // below.
    SceneDeviceArticulationAnimationEndpointValidator::validated(updates);
    const Update& first = updates.front();
    requireDevice(first.targetInstanceID, expectedDeviceID, document);
    requireSharedEndpointTime(updates, document);

    // Collects both updates of a clip so that it is validated and patched once, with all its new
    // values together.
    std::map<std::string, std::vector<Update>> groups;
    for (const Update& update : updates) {
        groups[update.clipID].push_back(update);
    }
    std::map<std::string, ArticulationClip> validatedClips;
    for (const auto& [clipID, group] : groups) {
        ArticulationClip clip =
            requireClip(clipID, first.targetInstanceID, first.articulationID, document);
        for (const Update& update : group) {
            if (update.endpoint == Endpoint::start) {
                clip.startValue = update.value;
            } else {
                clip.endValue = update.value;
                // The last keyframe sits at the end of the clip and must carry the end value;
                // changing endValue alone would fail keyframe validation.
                if (clip.keyframes && !clip.keyframes->empty()) {
                    clip.keyframes->back().value = update.value;
                }
            }
        }
        // All clips are validated before the result is touched, each against the original
        // document. The updates move no times, so the order of the clips does not matter for
        // overlaps.
        validatedClips.emplace(
            clipID,
            SceneDeviceArticulationAnimationClipValidator::validatedReplacement(clip, document));
    }

    // Edits go to this copy, so a failure halfway through the loop drops it and the caller's
    // document stays as it was.
    SceneDocument result = document;
    for (const auto& validated : validatedClips) {
        const std::string& clipID = validated.first;
        const ArticulationClip& clip = validated.second;
        auto record = std::find_if(result.animationClips.begin(), result.animationClips.end(),
                                   [&](const SceneAnimationClipRecord& candidate) {
                                       // Records without a decoded articulation clip are passed
                                       // over, so an equal identifier in another kind of clip does
                                       // not match.
                                       return candidate.cachedDeviceArticulationClip &&
                                              candidate.cachedDeviceArticulationClip->id == clipID;
                                   });
        if (record == result.animationClips.end()) {
            failWithoutRetry(DomainCode::invalidAnimationClip, kArticulationUpdateNotPrepared);
        }
        // An update that sets the value already stored leaves the record and its raw JSON
        // untouched.
        if (*record->cachedDeviceArticulationClip == clip) {
            continue;
        }
        // The lookup in groups cannot miss, because validatedClips was filled from the same keys.
        SceneAnimationClipRecord rebuilt(patch(record->rawValue, groups.at(clipID)));
        // Catches any drift between the patched JSON and the validated clip. If validation had
        // also altered a name or time, which patch does not write, the two would differ and the
        // update would be refused.
        if (!rebuilt.cachedDeviceArticulationClip ||
            *rebuilt.cachedDeviceArticulationClip != clip) {
            failWithoutRetry(DomainCode::invalidAnimationClip, kNotVerified);
        }
        *record = std::move(rebuilt);
    }
    return result;
}

}  // namespace mirel::scene::SceneDeviceArticulationAnimationOperationReducer
