#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Camera/SceneMotionTiming.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Clips/SceneClipProjectionSupport.h"
#include "Mirel/Scene/Clips/SceneClipTimeRange.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene {

struct SceneDeviceInstance;

// The steps the device clip validators (transform, screen scroll, articulation) share. Each kind
// keeps its own messages; the rules live here once.
namespace SceneDeviceClipValidation {

// The clip's times made canonical on the document's canvas, and whether they are then acceptable.
struct CanonicalTimes {
    SceneClipTimeRange range;
    bool acceptable = false;
};
CanonicalTimes canonicalTimes(double startSeconds, double endSeconds,
                              const SceneDocument::Canvas& canvas);

// The device with the identifier; throws "device_not_found" (not retryable) with `missingMessage`.
const SceneDeviceInstance& requireDevice(const std::vector<SceneDeviceInstance>& devices,
                                         const std::string& instanceID,
                                         std::string_view missingMessage);

// Whether `instanceID` is one of `targets`.
inline bool isTargeted(std::string_view instanceID, std::span<const std::string_view> targets) {
    return std::find(targets.begin(), targets.end(), instanceID) != targets.end();
}

// Whether a clip cached in `cache` of a record targets one of `targets`.
template <typename Clip>
bool targetsAny(const SceneDocument& document,
                std::shared_ptr<const Clip> SceneAnimationClipRecord::*cache,
                std::span<const std::string_view> targets) {
    return std::any_of(document.animationClips.begin(), document.animationClips.end(),
                       [&](const SceneAnimationClipRecord& record) {
                           const auto& clip = record.*cache;
                           return clip && isTargeted(clip->targetInstanceID, targets);
                       });
}

// Whether every clip cached in `cache` already passed, within the validation scope, the checks of
// its kind that read only the clip and the canvas timing, on a canvas that reads it as this one.
template <typename Clip>
bool haveClipsPassedOnCanvas(const SceneDocument& document,
                             std::shared_ptr<const Clip> SceneAnimationClipRecord::*cache) {
    const double minimum = SceneClipTimeRange::minimumLength(document.canvas.frameRate);
    return std::all_of(document.animationClips.begin(), document.animationClips.end(),
                       [&](const SceneAnimationClipRecord& record) {
                           const auto& clip = record.*cache;
                           return clip == nullptr ||
                                  SceneValidationMemo::hasClipPassed(
                                      clip.get(), document.canvas,
                                      SceneClipTimeRange::durationFloor(
                                          clip->startTimeSeconds, clip->endTimeSeconds, minimum));
                       });
}

// The name without white space and line breaks at either end; nothing when that is empty, longer
// than 120 characters or 1024 UTF-8 bytes, or holds a control or format character.
std::optional<std::string> trimmedName(std::string_view name);

// Throws "animation_clip_overlap" (retryable) with `message`.
[[noreturn]] void throwOverlap(std::string_view message);

// Refuses a range that shares time with a clip of `clips` on the same track (`sharesTrack`) other
// than
// `excludingClipID`; `clips` holds clips or the document's caches of them.
template <typename StoredClips, typename SharesTrack>
void ensureNoOverlap(const StoredClips& clips, SharesTrack sharesTrack,
                     const SceneClipTimeRange& times,
                     const std::optional<std::string>& excludingClipID, std::string_view message) {
    for (const auto& entry : clips) {
        const auto& stored = SceneClipProjectionSupport::clipOf(entry);
        // The times first: they rule out most clips without comparing texts.
        if (times.overlaps(stored.startTimeSeconds, stored.endTimeSeconds) && sharesTrack(stored) &&
            !(excludingClipID && stored.id == *excludingClipID)) {
            throwOverlap(message);
        }
    }
}

// The index of the device with the identifier, or nothing.
std::optional<std::size_t> deviceIndex(const std::vector<SceneDeviceInstance>& devices,
                                       const std::string& instanceID);

// Legacy animation tracks or clip records without a typed form.
bool containsUntypedAnimation(const SceneDocument& document);
// Whether a clip record of any kind already carries the identifier.
bool isClipIdentityInUse(const SceneDocument& document, const std::string& clipID);

struct KeyframeMessages {
    std::string_view count;
    std::string_view keyframe;
    std::string_view finalKeyframe;
    std::string_view suggestedAction;
};

// Optional keyframes of a scalar clip: 1 to `maximumCount` of them, relative times finite,
// strictly increasing from 0 (by more than the tolerance) and at most 1.000001, each value
// accepted and each timing valid; the last at relative time 1 (within the tolerance) holding the
// clip's end value. Failures are "invalid_animation_clip" (retryable).
template <typename Keyframe, typename IsAcceptable>
void validateKeyframes(const std::optional<std::vector<Keyframe>>& keyframes,
                       double Keyframe::*value, double endValue, std::size_t maximumCount,
                       IsAcceptable isAcceptable, const KeyframeMessages& messages) {
    if (!keyframes) {
        return;
    }
    const auto fail = [&](std::string_view message) {
        throwClipFailure(SceneDomainFailure::Code::invalidAnimationClip, message, true,
                         messages.suggestedAction);
    };
    if (keyframes->empty() || keyframes->size() > maximumCount) {
        fail(messages.count);
    }
    double previous = 0;
    for (const Keyframe& keyframe : *keyframes) {
        const double time = keyframe.relativeTime;
        if (!std::isfinite(time) || !(time > previous + SceneClipTimeRange::kTolerance) ||
            !(time <= 1.000001) || !isAcceptable(keyframe.*value)) {
            fail(messages.keyframe);
        }
        SceneMotionTimingValidator::validate(keyframe.timing);
        previous = time;
    }
    const Keyframe& last = keyframes->back();
    if (!(std::fabs(last.relativeTime - 1) <= SceneClipTimeRange::kTolerance) ||
        last.*value != endValue) {
        fail(messages.finalKeyframe);
    }
}

}  // namespace SceneDeviceClipValidation

}  // namespace mirel::scene
