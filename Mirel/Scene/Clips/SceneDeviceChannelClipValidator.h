/*
 * Checks a clip of one kind against a document and gives back its canonical form, throwing at the
 * first rule it breaks. Creation, replacement, seeding and the document-wide check all rely on
 * validatedAgainst; they differ in what they check beforehand and in which stored clip they leave
 * out of the overlap test. Callers should store the returned clip, not the one they passed in,
 * because the document check compares a stored clip with its canonical form and refuses a
 * difference.
 */
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Clips/SceneClipSeedDocument.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Clips/SceneDeviceClipDocumentValidation.h"
#include "Mirel/Scene/Clips/SceneDeviceClipValidation.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene {

// The sentences that tell one kind of per-channel device clip from another.
struct SceneDeviceChannelClipTexts {
    std::string_view suggestedAction;
    std::string_view clipInvalid;
    std::string_view deviceMissing;
    std::string_view overlap;
    std::string_view keyframeCount;
    std::string_view keyframeInvalid;
    std::string_view clipMissing;
    // Used for a changed channel as well as for a changed target.
    std::string_view targetChanged;
    std::string_view notCanonical;
    // This text and the next two are not failure messages: validatedSeed passes them to the
    // scratch document it builds.
    std::string_view seedProjectID;
    std::string_view seedName;
    std::string_view seedDeviceID;
};

// The validation shared by the device clips that animate one value of one channel of an instance
// (an articulation, a screen's scroll): canonical times and name, safe identifiers, acceptable
// values, keyframes ending on the end value, an existing target and no overlap on the same
// channel. `Kind` names the clip and keyframe types, the channel, value and keyframe members, the
// record cache, the validation memo step, the value rule, the stored-clip lookup and the texts.
// Included only by the validators of those kinds.
template <class Kind>
class SceneDeviceChannelClipValidator {
public:
    using Clip = typename Kind::Clip;
    using Keyframe = typename Kind::Keyframe;

    // The first keyframe must lie later than 0 by more than the tolerance, so relative times 0.5
    // and 1 pass while 0 and 1 fail on the first. The end value is compared exactly: with an end
    // value of 40, a last keyframe holding 39.999 is refused.
    static void validateKeyframes(const std::optional<std::vector<Keyframe>>& keyframes,
                                  double endValue) {
        // The four texts fill KeyframeMessages by position. Its members share one type, so swapped
        // texts would still compile.
        SceneDeviceClipValidation::validateKeyframes(
            keyframes, Kind::keyframeValue, endValue, Kind::maximumKeyframeCount,
            Kind::isAcceptableValue,
            {Kind::texts.keyframeCount, Kind::texts.keyframeInvalid, kFinalKeyframe,
             Kind::texts.suggestedAction});
    }

    // Fetches the devices and sorted clips for a single check. Both temporaries live until
    // validatedAgainst returns, so the references it takes stay valid. Pass std::nullopt as
    // `excludingClipID` for a clip that is not stored yet.
    static Clip validated(const Clip& clip, const SceneDocument& document,
                          const std::optional<std::string>& excludingClipID) {
        return validatedAgainst(clip, document, *SceneDeviceProjection::sharedDevices(document),
                                SceneClipProjectionSupport::sortedCaches(document, Kind::cache,
                                                                         &Clip::startTimeSeconds),
                                excludingClipID);
    }

    // Creation and replacement start here, so an edit is refused when the document holds animation
    // without a typed form or when its existing animations fail validation.
    static void ensureEditableAnimationPath(const SceneDocument& document) {
        if (SceneDeviceClipValidation::containsUntypedAnimation(document)) {
            fail(kNotEditable);
        }
        SceneAnimationClipValidator::validateDocumentAnimations(document);
    }

    // The first function is the full check and receives the clips already sorted, so they are not
    // collected again for each one. The second runs alone for a clip remembered as passed, whose
    // overlap still depends on the other clips.
    static void validateDocumentAnimations(const SceneDocument& document) {
        SceneDeviceClipValidation::validateClipsOfKind(
            document, Kind::cache, Kind::memoStep, Kind::texts.deviceMissing,
            [&](const Clip& clip, const std::vector<SceneDeviceInstance>& devices,
                const auto& clips, const std::optional<std::string>& excludingClipID) {
                return validatedAgainst(clip, document, devices, clips, excludingClipID);
            },
            [](const Clip& clip, const SceneClipTimeRange& times, const auto& clips,
               const std::optional<std::string>& excludingClipID) {
                ensureNoOverlap(clip, times, clips, excludingClipID);
            },
            [] { fail(Kind::texts.notCanonical); });
    }

    // Once the clips passed on this canvas, only whether their targets exist reads the devices:
    // when only the device entries with the identifiers `targets` changed since, the clips
    // targeting them are looked up again.
    static void validateAnimationsTargeting(const SceneDocument& document,
                                            std::span<const std::string_view> targets) {
        // Leaves before the device projection is requested when no clip of this kind is concerned.
        if (!SceneDeviceClipValidation::targetsAny(document, Kind::cache, targets)) {
            return;
        }
        const auto devices = SceneDeviceProjection::sharedDevices(document);
        for (const SceneAnimationClipRecord& record : document.animationClips) {
            const auto& clip = record.*Kind::cache;
            if (clip && SceneDeviceClipValidation::isTargeted(clip->targetInstanceID, targets)) {
                SceneDeviceClipValidation::requireDevice(*devices, clip->targetInstanceID,
                                                         Kind::texts.deviceMissing);
            }
        }
    }

    // The identity is looked up among records of every kind, so clips of two different kinds
    // cannot share an identifier either.
    static Clip validatedForCreation(const Clip& clip, const SceneDocument& document) {
        ensureEditableAnimationPath(document);
        if (SceneDeviceClipValidation::isClipIdentityInUse(document, clip.id)) {
            fail(kIdentityInUse);
        }
        return validated(clip, document, std::nullopt);
    }

    // A replacement may change times, name, values, timing and keyframes, but not what it
    // animates: the identifier finds the stored clip, whose target and channel must then match.
    static Clip validatedReplacement(const Clip& clip, const SceneDocument& document) {
        ensureEditableAnimationPath(document);
        const std::optional<Clip> stored = Kind::storedClip(clip.id, document);
        if (!stored) {
            throwClipFailure(SceneDomainFailure::Code::animationClipNotFound,
                             Kind::texts.clipMissing, false, kClipMissingAction);
        }
        if (stored->targetInstanceID != clip.targetInstanceID ||
            (*stored).*Kind::channel != clip.*Kind::channel) {
            fail(Kind::texts.targetChanged);
        }
        // The stored form of this clip is left out of the overlap test. Otherwise moving a clip
        // from 2–5 s to 3–6 s would collide with itself.
        return validated(clip, document, clip.id);
    }

    // Checks a clip with only a canvas at hand, inside a scratch document made for the clip's own
    // target. The editability and identity checks of validatedForCreation are not run here.
    static Clip validatedSeed(const Clip& clip, const SceneDocument::Canvas& canvas) {
        const SceneDocument scratch =
            SceneClipSeedDocument::make(canvas, Kind::texts.seedProjectID, Kind::texts.seedName,
                                        clip.targetInstanceID, Kind::texts.seedDeviceID);
        return validated(clip, scratch, std::nullopt);
    }

private:
    static constexpr std::string_view kNameInvalid = "The animation clip name is invalid.";
    static constexpr std::string_view kFinalKeyframe =
        "The final keyframe must match the clip endpoint.";
    static constexpr std::string_view kNotEditable =
        "This project's animation data cannot be edited safely.";
    static constexpr std::string_view kIdentityInUse =
        "An animation clip already uses this identity.";
    static constexpr std::string_view kClipMissingAction = "Reload the project timeline.";

    // Marks the failure as retryable and adds the kind's suggested action. The missing clip in
    // validatedReplacement is thrown directly because it is not retryable and suggests another
    // action.
    [[noreturn]] static void fail(std::string_view message) {
        throwClipFailure(SceneDomainFailure::Code::invalidAnimationClip, message, true,
                         Kind::texts.suggestedAction);
    }

    template <typename StoredClips>
    static void ensureNoOverlap(const Clip& clip, const SceneClipTimeRange& times,
                                const StoredClips& storedClips,
                                const std::optional<std::string>& excludingClipID) {
        SceneDeviceClipValidation::ensureNoOverlap(
            storedClips,
            [&](const Clip& stored) {
                // A track is the pair of target and channel, so clips on two channels of one
                // instance may share time.
                return stored.targetInstanceID == clip.targetInstanceID &&
                       stored.*Kind::channel == clip.*Kind::channel;
            },
            times, excludingClipID, Kind::texts.overlap);
    }

    // `storedClips` holds at least every stored clip of the clip's track (more are skipped), as
    // clips or as caches.
    template <typename StoredClips>
    static Clip validatedAgainst(const Clip& clip, const SceneDocument& document,
                                 const std::vector<SceneDeviceInstance>& devices,
                                 const StoredClips& storedClips,
                                 const std::optional<std::string>& excludingClipID) {
        // The order of the checks decides which failure is reported when several apply. For clips
        // it remembers as passed, validateClipsOfKind repeats the device lookup and then the
        // overlap test, so swapping those two here would make both paths report different
        // failures.
        const auto times = SceneDeviceClipValidation::canonicalTimes(
            clip.startTimeSeconds, clip.endTimeSeconds, document.canvas);
        if (!SceneClipText::isSafeIdentifier(clip.id) ||
            !SceneClipText::isSafeIdentifier(clip.targetInstanceID) ||
            !SceneClipText::isSafeIdentifier(clip.*Kind::channel) || !times.acceptable ||
            !Kind::isAcceptableValue(clip.*Kind::startValue) ||
            !Kind::isAcceptableValue(clip.*Kind::endValue)) {
            fail(Kind::texts.clipInvalid);
        }
        SceneDeviceClipValidation::requireDevice(devices, clip.targetInstanceID,
                                                 Kind::texts.deviceMissing);
        // Only the times and the name can differ from the input. A clip stored with the name " Pan
        // " comes back as "Pan" and compares unequal, which is how the document check finds that
        // it is not canonical.
        Clip result = clip;
        result.startTimeSeconds = times.range.start;
        result.endTimeSeconds = times.range.end;
        auto name = SceneDeviceClipValidation::trimmedName(clip.name);
        if (!name) {
            fail(kNameInvalid);
        }
        result.name = std::move(*name);
        SceneMotionTimingValidator::validate(clip.timing);
        validateKeyframes(clip.keyframes, clip.*Kind::endValue);
        // Tests the canonical range, not the times as given, since that is what the result holds.
        ensureNoOverlap(clip, times.range, storedClips, excludingClipID);
        return result;
    }
};

}  // namespace mirel::scene
