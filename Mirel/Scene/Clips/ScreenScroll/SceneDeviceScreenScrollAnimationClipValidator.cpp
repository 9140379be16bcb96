#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClipValidator.h"

#include <algorithm>
#include <utility>

#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Clips/SceneClipSeedDocument.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Clips/SceneDeviceClipDocumentValidation.h"
#include "Mirel/Scene/Clips/SceneDeviceClipValidation.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene::SceneDeviceScreenScrollAnimationClipValidator {

namespace {

using Code = SceneDomainFailure::Code;
using Clip = SceneDeviceScreenScrollAnimationClip;

constexpr std::string_view kSuggestedAction = "Choose supported screen-scroll animation values.";
constexpr std::string_view kClipInvalid = "The animation identity, time, or progress is invalid.";
constexpr std::string_view kDeviceMissing = "The screen-scroll animation target no longer exists.";
constexpr std::string_view kNameInvalid = "The animation clip name is invalid.";
constexpr std::string_view kOverlap = "Animations for one device screen cannot overlap.";
constexpr std::string_view kKeyframeCount = "The screen-scroll keyframe count is unsupported.";
constexpr std::string_view kKeyframeInvalid = "A screen-scroll keyframe is invalid.";
constexpr std::string_view kFinalKeyframe = "The final keyframe must match the clip endpoint.";
constexpr std::string_view kNotEditable = "This project's animation data cannot be edited safely.";
constexpr std::string_view kIdentityInUse = "An animation clip already uses this identity.";
constexpr std::string_view kClipMissing = "The screen-scroll animation clip no longer exists.";
constexpr std::string_view kClipMissingAction = "Reload the project timeline.";
constexpr std::string_view kTargetChanged = "An animation clip cannot change its target screen.";
constexpr std::string_view kNotCanonical = "Persisted screen-scroll animation is not canonical.";

constexpr std::string_view kSeedProjectID = "device_screen_scroll_seed_validation";
constexpr std::string_view kSeedName = "Device screen-scroll seed";
constexpr std::string_view kSeedDeviceID = "mirel.device-screen-scroll-seed-validation";

[[noreturn]] void fail(std::string_view message) {
    throwClipFailure(Code::invalidAnimationClip, message, true, kSuggestedAction);
}

// -0 passes; NaN fails every comparison and is refused.
bool isProgress(double value) {
    return value >= 0 && value <= 1;
}

template <typename StoredClips>
void ensureNoOverlap(const Clip& clip, const SceneClipTimeRange& times,
                     const StoredClips& storedClips,
                     const std::optional<std::string>& excludingClipID) {
    SceneDeviceClipValidation::ensureNoOverlap(
        storedClips,
        [&](const Clip& stored) {
            return stored.targetInstanceID == clip.targetInstanceID &&
                   stored.screenSlotID == clip.screenSlotID;
        },
        times, excludingClipID, kOverlap);
}

// `storedClips` holds at least every stored clip of the clip's track (more are skipped), as clips
// or as caches.
template <typename StoredClips>
Clip validatedAgainst(const Clip& clip, const SceneDocument& document,
                      const std::vector<SceneDeviceInstance>& devices,
                      const StoredClips& storedClips,
                      const std::optional<std::string>& excludingClipID) {
    const auto times = SceneDeviceClipValidation::canonicalTimes(
        clip.startTimeSeconds, clip.endTimeSeconds, document.canvas);
    if (!SceneClipText::isSafeIdentifier(clip.id) ||
        !SceneClipText::isSafeIdentifier(clip.targetInstanceID) ||
        !SceneClipText::isSafeIdentifier(clip.screenSlotID) || !times.acceptable ||
        !isProgress(clip.startVerticalProgress) || !isProgress(clip.endVerticalProgress)) {
        fail(kClipInvalid);
    }
    SceneDeviceClipValidation::requireDevice(devices, clip.targetInstanceID, kDeviceMissing);
    Clip result = clip;
    result.startTimeSeconds = times.range.start;
    result.endTimeSeconds = times.range.end;
    auto name = SceneDeviceClipValidation::trimmedName(clip.name);
    if (!name) {
        fail(kNameInvalid);
    }
    result.name = std::move(*name);
    SceneMotionTimingValidator::validate(clip.timing);
    validateKeyframes(clip.keyframes, clip.endVerticalProgress);
    ensureNoOverlap(clip, times.range, storedClips, excludingClipID);
    return result;
}

}  // namespace

void validateKeyframes(const std::optional<std::vector<SceneDeviceScreenScrollKeyframe>>& keyframes,
                       double endVerticalProgress) {
    SceneDeviceClipValidation::validateKeyframes(
        keyframes, &SceneDeviceScreenScrollKeyframe::verticalProgress, endVerticalProgress,
        kMaximumKeyframeCount, isProgress,
        {kKeyframeCount, kKeyframeInvalid, kFinalKeyframe, kSuggestedAction});
}

Clip validated(const Clip& clip, const SceneDocument& document,
               const std::optional<std::string>& excludingClipID) {
    return validatedAgainst(clip, document, *SceneDeviceProjection::sharedDevices(document),
                            SceneClipProjectionSupport::sortedCaches(
                                document, &SceneAnimationClipRecord::cachedDeviceScreenScrollClip,
                                &Clip::startTimeSeconds),
                            excludingClipID);
}

void ensureEditableAnimationPath(const SceneDocument& document) {
    if (SceneDeviceClipValidation::containsUntypedAnimation(document)) {
        fail(kNotEditable);
    }
    SceneAnimationClipValidator::validateDocumentAnimations(document);
}

void validateDocumentAnimations(const SceneDocument& document) {
    SceneDeviceClipValidation::validateClipsOfKind(
        document, &SceneAnimationClipRecord::cachedDeviceScreenScrollClip,
        SceneValidationMemo::Step::deviceScreenScrollClips, kDeviceMissing,
        [&](const Clip& clip, const std::vector<SceneDeviceInstance>& devices, const auto& clips,
            const std::optional<std::string>& excludingClipID) {
            return validatedAgainst(clip, document, devices, clips, excludingClipID);
        },
        [](const Clip& clip, const SceneClipTimeRange& times, const auto& clips,
           const std::optional<std::string>& excludingClipID) {
            ensureNoOverlap(clip, times, clips, excludingClipID);
        },
        [] { fail(kNotCanonical); });
}

Clip validatedForCreation(const Clip& clip, const SceneDocument& document) {
    ensureEditableAnimationPath(document);
    if (SceneDeviceClipValidation::isClipIdentityInUse(document, clip.id)) {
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
    if (stored->targetInstanceID != clip.targetInstanceID ||
        stored->screenSlotID != clip.screenSlotID) {
        fail(kTargetChanged);
    }
    return validated(clip, document, clip.id);
}

Clip validatedSeed(const Clip& clip, const SceneDocument::Canvas& canvas) {
    const SceneDocument scratch = SceneClipSeedDocument::make(canvas, kSeedProjectID, kSeedName,
                                                              clip.targetInstanceID, kSeedDeviceID);
    return validated(clip, scratch, std::nullopt);
}

}  // namespace mirel::scene::SceneDeviceScreenScrollAnimationClipValidator
