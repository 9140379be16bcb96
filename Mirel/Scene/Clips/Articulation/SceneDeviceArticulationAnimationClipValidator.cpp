#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClipValidator.h"

#include <algorithm>
#include <utility>

#include "Mirel/Scene/Clips/Articulation/SceneArticulationValue.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Clips/SceneClipSeedDocument.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Clips/SceneDeviceClipDocumentValidation.h"
#include "Mirel/Scene/Clips/SceneDeviceClipValidation.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene::SceneDeviceArticulationAnimationClipValidator {

namespace {

using Code = SceneDomainFailure::Code;
using Clip = SceneDeviceArticulationAnimationClip;

constexpr std::string_view kSuggestedAction = "Choose supported articulation animation values.";
constexpr std::string_view kClipInvalid = "The animation identity, time, or values are invalid.";
constexpr std::string_view kDeviceMissing = "The articulation animation target no longer exists.";
constexpr std::string_view kNameInvalid = "The animation clip name is invalid.";
constexpr std::string_view kOverlap = "Animations for one device articulation cannot overlap.";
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

constexpr std::string_view kSeedProjectID = "device_articulation_seed_validation";
constexpr std::string_view kSeedName = "Device articulation seed";
constexpr std::string_view kSeedDeviceID = "mirel.device-articulation-seed-validation";

[[noreturn]] void fail(std::string_view message) {
    throwClipFailure(Code::invalidAnimationClip, message, true, kSuggestedAction);
}

template <typename StoredClips>
void ensureNoOverlap(const Clip& clip, const SceneClipTimeRange& times,
                     const StoredClips& storedClips,
                     const std::optional<std::string>& excludingClipID) {
    SceneDeviceClipValidation::ensureNoOverlap(
        storedClips,
        [&](const Clip& stored) {
            return stored.targetInstanceID == clip.targetInstanceID &&
                   stored.articulationID == clip.articulationID;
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
        !SceneClipText::isSafeIdentifier(clip.articulationID) || !times.acceptable ||
        !isAcceptableArticulationValue(clip.startValue) ||
        !isAcceptableArticulationValue(clip.endValue)) {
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
    validateKeyframes(clip.keyframes, clip.endValue);
    ensureNoOverlap(clip, times.range, storedClips, excludingClipID);
    return result;
}

}  // namespace

void validateKeyframes(const std::optional<std::vector<SceneDeviceArticulationKeyframe>>& keyframes,
                       double endValue) {
    SceneDeviceClipValidation::validateKeyframes(
        keyframes, &SceneDeviceArticulationKeyframe::value, endValue, kMaximumKeyframeCount,
        isAcceptableArticulationValue,
        {kKeyframeCount, kKeyframeInvalid, kFinalKeyframe, kSuggestedAction});
}

Clip validated(const Clip& clip, const SceneDocument& document,
               const std::optional<std::string>& excludingClipID) {
    return validatedAgainst(clip, document, *SceneDeviceProjection::sharedDevices(document),
                            SceneClipProjectionSupport::sortedCaches(
                                document, &SceneAnimationClipRecord::cachedDeviceArticulationClip,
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
        document, &SceneAnimationClipRecord::cachedDeviceArticulationClip,
        SceneValidationMemo::Step::deviceArticulationClips, kDeviceMissing,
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
    const auto stored = SceneDeviceArticulationAnimationProjection::clip(clip.id, document);
    if (!stored) {
        throwClipFailure(Code::animationClipNotFound, kClipMissing, false, kClipMissingAction);
    }
    if (stored->targetInstanceID != clip.targetInstanceID ||
        stored->articulationID != clip.articulationID) {
        fail(kTargetChanged);
    }
    return validated(clip, document, clip.id);
}

Clip validatedSeed(const Clip& clip, const SceneDocument::Canvas& canvas) {
    const SceneDocument scratch = SceneClipSeedDocument::make(canvas, kSeedProjectID, kSeedName,
                                                              clip.targetInstanceID, kSeedDeviceID);
    return validated(clip, scratch, std::nullopt);
}

}  // namespace mirel::scene::SceneDeviceArticulationAnimationClipValidator
