/*
 * Decides whether an articulation clip may enter or stay in a document, and returns it in
 * canonical form. Creation and replacement first require the stored animation to be editable and
 * valid, then check identity or target, and end in the same core check as seeds and whole-document
 * validation. That core adjusts the times before judging them, then checks device, name, timing,
 * keyframes and overlap, and the first broken rule throws. Callers should store the returned clip,
 * since its times and name may differ from the input.
 */
#include "Mirel/Scene/Clips/SceneDeviceArticulationAnimationClipValidator.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/SceneArticulationValue.h"
#include "Mirel/Scene/Clips/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Clips/SceneClipSeedDocument.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Clips/SceneClipTimeRange.h"
#include "Mirel/Scene/Clips/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"

namespace mirel::scene::SceneDeviceArticulationAnimationClipValidator {

namespace {

using Code = SceneDomainFailure::Code;
using Clip = SceneDeviceArticulationAnimationClip;

constexpr std::string_view kSuggestedAction = "Choose supported articulation animation values.";
constexpr std::string_view kClipInvalid = "The animation identity, time, or values are invalid.";
constexpr std::string_view kDeviceMissing = "The articulation animation target no longer exists.";
constexpr std::string_view kDeviceMissingAction = "Reload the project and choose a device.";
constexpr std::string_view kNameInvalid = "The animation clip name is invalid.";
constexpr std::string_view kOverlap = "Animations for one device articulation cannot overlap.";
constexpr std::string_view kOverlapAction = "Move the clip into an empty timeline range.";
constexpr std::string_view kKeyframeCount = "The articulation keyframe count is unsupported.";
constexpr std::string_view kKeyframeInvalid = "An articulation keyframe is invalid.";
constexpr std::string_view kFinalKeyframe = "The final keyframe must match the clip endpoint.";
constexpr std::string_view kNotEditable = "This project's animation data cannot be edited safely.";
constexpr std::string_view kIdentityInUse = "An animation clip already uses this identity.";
constexpr std::string_view kClipMissing = "The articulation animation clip no longer exists.";
constexpr std::string_view kClipMissingAction = "Reload the project timeline.";
constexpr std::string_view kTargetChanged =
    "An animation clip cannot change its target articulation.";
constexpr std::string_view kNotCanonical = "Persisted articulation animation is not canonical.";

// These fill only the scratch document of validatedSeed and do not reach the returned clip.
constexpr std::string_view kSeedProjectID = "device_articulation_seed_validation";
constexpr std::string_view kSeedName = "Device articulation seed";
constexpr std::string_view kSeedDeviceID = "mirel.device-articulation-seed-validation";

// For failures the user can mend by choosing other values, hence retryable; a missing device or
// clip is thrown directly as not retryable.
[[noreturn]] void fail(std::string_view message) {
    throwClipFailure(Code::invalidAnimationClip, message, true, kSuggestedAction);
}

// Takes the device list as an argument so that validating a whole document reads it once rather
// than once per clip.
Clip validatedAgainst(const Clip& clip, const SceneDocument& document,
                      const std::vector<SceneDeviceInstance>& devices,
                      const std::optional<std::string>& excludingClipID) {
    const double duration = document.canvas.duration;
    const double minimum = SceneClipTimeRange::minimumLength(document.canvas.frameRate);
    // Snapping comes before the range check, so small rounding errors are forgiven: on a 10 s
    // canvas an end of 10.0000005 becomes 10 and passes, while 10.00001 stays as it is and is
    // refused.
    const SceneClipTimeRange times = SceneClipTimeRange::canonical(
        clip.startTimeSeconds, clip.endTimeSeconds, duration, minimum);
    if (!SceneClipText::isSafeIdentifier(clip.id) ||
        !SceneClipText::isSafeIdentifier(clip.targetInstanceID) ||
        !SceneClipText::isSafeIdentifier(clip.articulationID) ||
        !times.isAcceptable(duration, minimum) || !isAcceptableArticulationValue(clip.startValue) ||
        !isAcceptableArticulationValue(clip.endValue)) {
        fail(kClipInvalid);
    }
    const bool deviceExists = std::any_of(devices.begin(), devices.end(), [&](const auto& device) {
        return device.id == clip.targetInstanceID;
    });
    if (!deviceExists) {
        throwClipFailure(Code::deviceNotFound, kDeviceMissing, false, kDeviceMissingAction);
    }
    Clip result = clip;
    result.startTimeSeconds = times.start;
    result.endTimeSeconds = times.end;
    // Trimming first means outer white space does not count towards the 120 characters, and a name
    // of white space alone is refused as empty.
    result.name = SceneClipText::trimmedWhitespaceAndNewlines(clip.name);
    if (!SceneClipText::isBoundedText(result.name, 120)) {
        fail(kNameInvalid);
    }
    SceneMotionTimingValidator::validate(clip.timing);
    // Keyframe times are fractions of the clip, so the adjusted start and end do not affect them.
    validateKeyframes(clip.keyframes, clip.endValue);
    for (const Clip& stored : SceneDeviceArticulationAnimationProjection::clips(
             document, clip.targetInstanceID, clip.articulationID)) {
        // A clip being replaced or rechecked is already in the document and would otherwise
        // overlap itself.
        if (excludingClipID && stored.id == *excludingClipID) {
            continue;
        }
        // The adjusted times are compared, and touching is allowed: beside a stored clip from 2 to
        // 4 s, one from 4 to 6 s fits, but one from 3.9 to 5 s does not.
        if (times.overlaps(stored.startTimeSeconds, stored.endTimeSeconds)) {
            throwClipFailure(Code::animationClipOverlap, kOverlap, true, kOverlapAction);
        }
    }
    return result;
}

}  // namespace

void validateKeyframes(const std::optional<std::vector<SceneDeviceArticulationKeyframe>>& keyframes,
                       double endValue) {
    // No list means a plain move from start to end value; a list that is present but empty is
    // refused below.
    if (!keyframes) {
        return;
    }
    if (keyframes->empty() || keyframes->size() > kMaximumKeyframeCount) {
        fail(kKeyframeCount);
    }
    // Starting from 0 keeps the first keyframe after the clip's start, where the start value
    // already applies.
    double previous = 0;
    for (const SceneDeviceArticulationKeyframe& keyframe : *keyframes) {
        const double time = keyframe.relativeTime;
        // Times must rise by more than the tolerance, so no segment between keyframes has zero
        // length: after 0.5, a keyframe at 0.5000005 is refused. The upper limit is 1 plus the
        // same tolerance.
        if (!std::isfinite(time) || !(time > previous + SceneClipTimeRange::kTolerance) ||
            !(time <= 1.000001) || !isAcceptableArticulationValue(keyframe.value)) {
            fail(kKeyframeInvalid);
        }
        SceneMotionTimingValidator::validate(keyframe.timing);
        previous = time;
    }
    const SceneDeviceArticulationKeyframe& last = keyframes->back();
    // The time may be off by the tolerance, but the value must match exactly. Evaluation switches
    // to the clip's end value at its end time, so a different last keyframe would make the
    // articulation jump there.
    if (!(std::fabs(last.relativeTime - 1) <= SceneClipTimeRange::kTolerance) ||
        last.value != endValue) {
        fail(kFinalKeyframe);
    }
}

Clip validated(const Clip& clip, const SceneDocument& document,
               const std::optional<std::string>& excludingClipID) {
    return validatedAgainst(clip, document, SceneDeviceProjection::devices(document),
                            excludingClipID);
}

void ensureEditableAnimationPath(const SceneDocument& document) {
    if (!document.animationTracks.empty() ||
        SceneCameraAnimationProjection::containsOpaqueClips(document)) {
        fail(kNotEditable);
    }
    // The stored animation must pass as a whole before an edit is judged against it.
    SceneAnimationClipValidator::validateDocumentAnimations(document);
}

void validateDocumentAnimations(const SceneDocument& document) {
    const std::vector<Clip> clips = SceneDeviceArticulationAnimationProjection::clips(document);
    if (clips.empty()) {
        return;
    }
    const std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(document);
    for (const Clip& clip : clips) {
        // Stored clips must already be canonical: one that passes only after its end is snapped or
        // its name trimmed differs from the result and is refused. Its own id is excluded from the
        // overlap check.
        if (validatedAgainst(clip, document, devices, clip.id) != clip) {
            fail(kNotCanonical);
        }
    }
}

Clip validatedForCreation(const Clip& clip, const SceneDocument& document) {
    ensureEditableAnimationPath(document);
    // Looks through records of every kind, so the new id must also differ from those of other
    // typed clips.
    const bool identityInUse = std::any_of(
        document.animationClips.begin(), document.animationClips.end(),
        [&](const SceneAnimationClipRecord& record) { return record.typedClipID() == clip.id; });
    if (identityInUse) {
        fail(kIdentityInUse);
    }
    return validated(clip, document, std::nullopt);
}

Clip validatedReplacement(const Clip& clip, const SceneDocument& document) {
    ensureEditableAnimationPath(document);
    const auto stored = SceneDeviceArticulationAnimationProjection::clip(clip.id, document);
    if (!stored) {
        throwClipFailure(Code::animationClipNotFound, kClipMissing, false, kClipMissingAction);
    }
    // A replacement may change times and values but must stay on the same device and articulation.
    if (stored->targetInstanceID != clip.targetInstanceID ||
        stored->articulationID != clip.articulationID) {
        fail(kTargetChanged);
    }
    return validated(clip, document, clip.id);
}

Clip validatedSeed(const Clip& clip, const SceneDocument::Canvas& canvas) {
    // The scratch device is the clip's own target, so the device check is met. The canvas is
    // validated here, ahead of the clip, so a bad canvas is reported first.
    const SceneDocument scratch = SceneClipSeedDocument::make(canvas, kSeedProjectID, kSeedName,
                                                              clip.targetInstanceID, kSeedDeviceID);
    return validated(clip, scratch, std::nullopt);
}

}  // namespace mirel::scene::SceneDeviceArticulationAnimationClipValidator
