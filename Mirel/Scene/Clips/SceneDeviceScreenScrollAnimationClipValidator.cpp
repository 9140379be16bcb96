/*
 * Checks a screen-scroll clip against a scene document and returns a canonical copy, or throws
 * through throwClipFailure. The entry points meet in validatedAgainst, which settles times and
 * name, looks up the target device, checks timing and keyframes, and finally tests for overlaps on
 * the same screen. Creation and replacement first put the whole document through
 * ensureEditableAnimationPath, then settle the question of identity, then check the clip itself.
 * Document validation runs the same checks over the stored clips and demands that each comes back
 * unchanged. The document is read and left as it is.
 */
#include "Mirel/Scene/Clips/SceneDeviceScreenScrollAnimationClipValidator.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Clips/SceneClipSeedDocument.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Clips/SceneClipTimeRange.h"
#include "Mirel/Scene/Clips/SceneDeviceScreenScrollAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"

namespace mirel::scene::SceneDeviceScreenScrollAnimationClipValidator {

namespace {

using Code = SceneDomainFailure::Code;
using Clip = SceneDeviceScreenScrollAnimationClip;

constexpr std::string_view kSuggestedAction = "Choose supported screen-scroll animation values.";
constexpr std::string_view kClipInvalid = "The animation identity, time, or progress is invalid.";
constexpr std::string_view kDeviceMissing = "The screen-scroll animation target no longer exists.";
constexpr std::string_view kDeviceMissingAction = "Reload the project and choose a device.";
constexpr std::string_view kNameInvalid = "The animation clip name is invalid.";
constexpr std::string_view kOverlap = "Animations for one device screen cannot overlap.";
constexpr std::string_view kOverlapAction = "Move the clip into an empty timeline range.";
constexpr std::string_view kKeyframeCount = "The screen-scroll keyframe count is unsupported.";
constexpr std::string_view kKeyframeInvalid = "A screen-scroll keyframe is invalid.";
constexpr std::string_view kFinalKeyframe = "The final keyframe must match the clip endpoint.";
constexpr std::string_view kNotEditable = "This project's animation data cannot be edited safely.";
constexpr std::string_view kIdentityInUse = "An animation clip already uses this identity.";
constexpr std::string_view kClipMissing = "The screen-scroll animation clip no longer exists.";
constexpr std::string_view kClipMissingAction = "Reload the project timeline.";
constexpr std::string_view kTargetChanged = "An animation clip cannot change its target screen.";
constexpr std::string_view kNotCanonical = "Persisted screen-scroll animation is not canonical.";

// These values go into the scratch document built by validatedSeed. The returned clip is a copy of
// the input, so they do not show up in it.
constexpr std::string_view kSeedProjectID = "device_screen_scroll_seed_validation";
constexpr std::string_view kSeedName = "Device screen-scroll seed";
constexpr std::string_view kSeedDeviceID = "mirel.device-screen-scroll-seed-validation";

// Shared exit for refusals that carry the general suggested action. A missing device or clip and
// an overlap call throwClipFailure directly, because they need their own code and action text.
[[noreturn]] void fail(std::string_view message) {
    throwClipFailure(Code::invalidAnimationClip, message, true, kSuggestedAction);
}

// -0 passes; NaN fails every comparison and is refused.
bool isProgress(double value) {
    return value >= 0 && value <= 1;
}

// The device list is a parameter so that validateDocumentAnimations can project it once and reuse
// it for each clip. The order of the checks decides which failure is reported when several things
// are wrong at once.
Clip validatedAgainst(const Clip& clip, const SceneDocument& document,
                      const std::vector<SceneDeviceInstance>& devices,
                      const std::optional<std::string>& excludingClipID) {
    const double duration = document.canvas.duration;
    const double minimum = SceneClipTimeRange::minimumLength(document.canvas.frameRate);
    // Later steps use these canonical times rather than the raw ones, so the range that is
    // accepted, returned and tested for overlap is the same range.
    const SceneClipTimeRange times = SceneClipTimeRange::canonical(
        clip.startTimeSeconds, clip.endTimeSeconds, duration, minimum);
    // Identifiers, times and progress share one message. Progress is inclusive at both ends: 0 and
    // 1 pass, 1.2 is refused.
    if (!SceneClipText::isSafeIdentifier(clip.id) ||
        !SceneClipText::isSafeIdentifier(clip.targetInstanceID) ||
        !SceneClipText::isSafeIdentifier(clip.screenSlotID) ||
        !times.isAcceptable(duration, minimum) || !isProgress(clip.startVerticalProgress) ||
        !isProgress(clip.endVerticalProgress)) {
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
    // Trimming comes before the length test, so surrounding whitespace does not count towards the
    // limit of 120, and the trimmed form is the one returned.
    result.name = SceneClipText::trimmedWhitespaceAndNewlines(clip.name);
    if (!SceneClipText::isBoundedText(result.name, 120)) {
        fail(kNameInvalid);
    }
    SceneMotionTimingValidator::validate(clip.timing);
    // Keyframes are checked but not altered: the result keeps the list copied from the input.
    validateKeyframes(clip.keyframes, clip.endVerticalProgress);
    // The projection is narrowed to one instance and one screen slot, so clips on two screens of
    // the same device may run at the same time.
    for (const Clip& stored : SceneDeviceScreenScrollAnimationProjection::clips(
             document, clip.targetInstanceID, clip.screenSlotID)) {
        // A stored clip would collide with its own earlier range, so replacement and document
        // validation pass its identifier here. With no identifier, no stored clip is skipped.
        if (excludingClipID && stored.id == *excludingClipID) {
            continue;
        }
        if (times.overlaps(stored.startTimeSeconds, stored.endTimeSeconds)) {
            throwClipFailure(Code::animationClipOverlap, kOverlap, true, kOverlapAction);
        }
    }
    return result;
}

}  // namespace

void validateKeyframes(const std::optional<std::vector<SceneDeviceScreenScrollKeyframe>>& keyframes,
                       double endVerticalProgress) {
    // An absent list is valid and means the clip has no keyframes. A list that is present but
    // empty is refused just below, which leaves a single way to say "none".
    if (!keyframes) {
        return;
    }
    if (keyframes->empty() || keyframes->size() > kMaximumKeyframeCount) {
        fail(kKeyframeCount);
    }
    // Starting from 0 holds the first keyframe to the same spacing rule as the rest, so a keyframe
    // at 0 is refused; the clip's start progress already covers that point. Times 0.5 and 0.5 also
    // fail, since the second does not exceed the first by more than the tolerance.
    double previous = 0;
    for (const SceneDeviceScreenScrollKeyframe& keyframe : *keyframes) {
        const double time = keyframe.relativeTime;
        if (!std::isfinite(time) || !(time > previous + SceneClipTimeRange::kTolerance) ||
            !(time <= 1.000001) || !isProgress(keyframe.verticalProgress)) {
            fail(kKeyframeInvalid);
        }
        SceneMotionTimingValidator::validate(keyframe.timing);
        previous = time;
    }
    // The loop has refused unordered times, so the last element is also the latest, and back() is
    // defined because an empty list was refused above. Time may miss 1 by the tolerance, but
    // progress must match exactly: with an end progress of 0.8, a last keyframe at 0.8000001 is
    // refused.
    const SceneDeviceScreenScrollKeyframe& last = keyframes->back();
    if (!(std::fabs(last.relativeTime - 1) <= SceneClipTimeRange::kTolerance) ||
        last.verticalProgress != endVerticalProgress) {
        fail(kFinalKeyframe);
    }
}

Clip validated(const Clip& clip, const SceneDocument& document,
               const std::optional<std::string>& excludingClipID) {
    return validatedAgainst(clip, document, SceneDeviceProjection::devices(document),
                            excludingClipID);
}

// Legacy tracks and opaque clips are refused first, then the document's existing animation is
// validated. An edit to one clip can therefore fail because of another clip already stored.
void ensureEditableAnimationPath(const SceneDocument& document) {
    if (!document.animationTracks.empty() ||
        SceneCameraAnimationProjection::containsOpaqueClips(document)) {
        fail(kNotEditable);
    }
    SceneAnimationClipValidator::validateDocumentAnimations(document);
}

void validateDocumentAnimations(const SceneDocument& document) {
    const std::vector<Clip> clips = SceneDeviceScreenScrollAnimationProjection::clips(document);
    if (clips.empty()) {
        return;
    }
    const std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(document);
    for (const Clip& clip : clips) {
        // The comparison covers every field. A stored name of " Intro " comes back as "Intro",
        // differs from the stored clip and is refused, although the same input would be accepted
        // and trimmed on creation.
        if (validatedAgainst(clip, document, devices, clip.id) != clip) {
            fail(kNotCanonical);
        }
    }
}

Clip validatedForCreation(const Clip& clip, const SceneDocument& document) {
    ensureEditableAnimationPath(document);
    // The search runs over all animation records, not just screen-scroll ones, so an identifier
    // taken by another kind of clip is refused too.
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
    const auto stored = SceneDeviceScreenScrollAnimationProjection::clip(clip.id, document);
    if (!stored) {
        throwClipFailure(Code::animationClipNotFound, kClipMissing, false, kClipMissingAction);
    }
    // Target and slot are compared before the full check, so moving a clip to another screen is
    // reported as a changed target and not as an overlap there.
    if (stored->targetInstanceID != clip.targetInstanceID ||
        stored->screenSlotID != clip.screenSlotID) {
        fail(kTargetChanged);
    }
    // Passing the clip's own identifier lets the new range cross the old one: a clip stored at 1
    // to 3 seconds can move to 2 to 4.
    return validated(clip, document, clip.id);
}

// The scratch document is built from the seed's canvas and the clip's own target, so the ordinary
// path can run without a real project. One clip is handled per call, so overlaps between clips of
// the same seed do not come up here.
Clip validatedSeed(const Clip& clip, const SceneDocument::Canvas& canvas) {
    const SceneDocument scratch = SceneClipSeedDocument::make(canvas, kSeedProjectID, kSeedName,
                                                              clip.targetInstanceID, kSeedDeviceID);
    return validated(clip, scratch, std::nullopt);
}

}  // namespace mirel::scene::SceneDeviceScreenScrollAnimationClipValidator
