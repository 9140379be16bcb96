/*
 * Checks device transform clips against a scene document and returns canonical copies, or throws.
 * Each public check ends in validatedAgainst, which takes the devices and stored clips from its
 * caller, so a whole-document pass projects them once. Creation, replacement and requireClip first
 * run ensureEditableAnimationPath, so they refuse to work on a document whose existing animation
 * is not acceptable. The start and end transforms are judged by the device validator, with a copy
 * of the target device as their carrier.
 */
#include "Mirel/Scene/Clips/SceneDeviceTransformAnimationClipValidator.h"

#include <utility>

#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Clips/SceneDeviceClipValidation.h"
#include "Mirel/Scene/Clips/SceneDeviceTransformAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene::SceneDeviceTransformAnimationClipValidator {

namespace {

using Code = SceneDomainFailure::Code;
using Clip = SceneDeviceTransformAnimationClip;

constexpr std::string_view kSuggestedAction = "Choose a supported device animation and retry.";
constexpr std::string_view kIdentityOrTimeInvalid =
    "The animation identity or time range is invalid.";
constexpr std::string_view kDeviceMissing = "The animation target device no longer exists.";
constexpr std::string_view kNameInvalid = "The animation clip name is invalid.";
constexpr std::string_view kOverlap = "Device transform animation clips cannot overlap.";
constexpr std::string_view kNotEditable =
    "This project contains animation data Mirel cannot edit safely.";
constexpr std::string_view kIdentityInUse = "An animation clip already uses this identity.";
constexpr std::string_view kClipMissing = "The device transform animation clip no longer exists.";
constexpr std::string_view kClipMissingAction = "Reload the project timeline.";
constexpr std::string_view kTargetChanged = "An animation clip cannot change its target device.";
constexpr std::string_view kWrongTarget = "The animation clip does not target that device.";
constexpr std::string_view kNotCanonical = "Persisted device transform animation is not canonical.";

[[noreturn]] void fail(std::string_view message) {
    throwClipFailure(Code::invalidAnimationClip, message, true, kSuggestedAction);
}

// Replacement and requireClip both report an unknown identifier through here, with a reload action
// instead of the general suggestion.
[[noreturn]] void failClipMissing() {
    throwClipFailure(Code::animationClipNotFound, kClipMissing, false, kClipMissingAction);
}

// `storedClips` holds at least every stored clip of the clip's track (more are skipped).
Clip validatedAgainst(const Clip& clip, const SceneDocument& document,
                      const std::vector<SceneDeviceInstance>& devices,
                      const std::vector<Clip>& storedClips,
                      const std::optional<std::string>& excludingClipID) {
    const auto times = SceneDeviceClipValidation::canonicalTimes(
        clip.startTimeSeconds, clip.endTimeSeconds, document.canvas);
    if (!SceneClipText::isSafeIdentifier(clip.id) ||
        !SceneClipText::isSafeIdentifier(clip.targetInstanceID) || !times.acceptable) {
        fail(kIdentityOrTimeInvalid);
    }
    // The device is looked up before the transforms are examined, because each transform is
    // validated as part of this device. The reference is used further down, so the list must stay
    // alive for the whole call.
    const SceneDeviceInstance& device =
        SceneDeviceClipValidation::requireDevice(devices, clip.targetInstanceID, kDeviceMissing);
    Clip result = clip;
    result.startTimeSeconds = times.range.start;
    result.endTimeSeconds = times.range.end;
    auto name = SceneDeviceClipValidation::trimmedName(clip.name);
    // An empty optional means the name was refused, so it must be tested before the value is moved
    // out.
    if (!name) {
        fail(kNameInvalid);
    }
    result.name = std::move(*name);
    // The device validator is the one place that makes a transform canonical; its rotation
    // normalisation is idempotent, so a stored canonical clip validates to itself bit for bit.
    SceneDeviceInstance carrier = device;
    // One carrier serves both ends. Its transform is overwritten before each validation, and the
    // result takes the transform from the validated device, not from the carrier, which still
    // holds the raw input.
    carrier.transform = clip.startTransform;
    result.startTransform = SceneDeviceValidator::validated(carrier).transform;
    carrier.transform = clip.endTransform;
    result.endTransform = SceneDeviceValidator::validated(carrier).transform;
    SceneMotionTimingValidator::validate(clip.timing);
    // The target filter matters when the caller passes the clips of all devices: a clip on one
    // device at 0 to 2 seconds does not conflict with one on another device at 1 to 3.
    SceneDeviceClipValidation::ensureNoOverlap(
        storedClips,
        [&](const Clip& stored) { return stored.targetInstanceID == clip.targetInstanceID; },
        times.range, excludingClipID, kOverlap);
    return result;
}

}  // namespace

Clip validated(const Clip& clip, const SceneDocument& document,
               const std::optional<std::string>& excludingClipID) {
    // For a single clip, the clips of its target device are enough for the overlap test. Both
    // projections are temporaries that live until the call returns.
    return validatedAgainst(
        clip, document, SceneDeviceProjection::devices(document),
        SceneDeviceTransformAnimationProjection::clips(document, clip.targetInstanceID),
        excludingClipID);
}

// Untyped animation is refused before the typed checks run, so such a document gets the message
// that it cannot be edited.
void ensureEditableAnimationPath(const SceneDocument& document) {
    if (SceneDeviceClipValidation::containsUntypedAnimation(document)) {
        fail(kNotEditable);
    }
    SceneAnimationClipValidator::validateDocumentAnimations(document);
}

void validateDocumentAnimations(const SceneDocument& document) {
    const std::vector<Clip> clips = SceneDeviceTransformAnimationProjection::clips(document);
    if (clips.empty()) {
        return;
    }
    const std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(document);
    for (const Clip& clip : clips) {
        // The full clip list doubles as the stored clips, and each clip is excluded from its own
        // overlap test. The result must equal the stored clip in full, so a name that still needs
        // trimming or a time that still needs snapping is refused.
        if (validatedAgainst(clip, document, devices, clips, clip.id) != clip) {
            fail(kNotCanonical);
        }
    }
}

Clip validatedForCreation(const Clip& clip, const SceneDocument& document) {
    ensureEditableAnimationPath(document);
    // An identifier already in use is refused before the clip's own values are looked at.
    if (SceneDeviceClipValidation::isClipIdentityInUse(document, clip.id)) {
        fail(kIdentityInUse);
    }
    return validated(clip, document, std::nullopt);
}

Clip validatedReplacement(const Clip& clip, const SceneDocument& document) {
    ensureEditableAnimationPath(document);
    const auto stored = SceneDeviceTransformAnimationProjection::clip(clip.id, document);
    if (!stored) {
        failClipMissing();
    }
    // The target is fixed for the life of a clip. This is tested before full validation, so a
    // changed target is named as such even when the new device does not exist.
    if (stored->targetInstanceID != clip.targetInstanceID) {
        fail(kTargetChanged);
    }
    // The clip's own identifier is excluded, so a clip may be resized or shifted across the range
    // it holds now.
    return validated(clip, document, clip.id);
}

// Fetches a stored clip for a caller that already knows which device it should belong to. An
// unknown identifier and a clip of another device are told apart by failure code: the first is
// animationClipNotFound, the second invalidAnimationClip.
Clip requireClip(const std::string& clipID, const std::string& targetInstanceID,
                 const SceneDocument& document) {
    ensureEditableAnimationPath(document);
    auto stored = SceneDeviceTransformAnimationProjection::clip(clipID, document);
    if (!stored) {
        failClipMissing();
    }
    if (stored->targetInstanceID != targetInstanceID) {
        fail(kWrongTarget);
    }
    // The caller gets its own copy, so changing it does not touch the document.
    return *stored;
}

}  // namespace mirel::scene::SceneDeviceTransformAnimationClipValidator
