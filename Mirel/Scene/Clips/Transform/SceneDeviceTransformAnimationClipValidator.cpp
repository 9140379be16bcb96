/*
 * Checks device transform clips and brings them to canonical form. A single clip gets its times
 * snapped, its name trimmed and its transforms made canonical through the target device, and is
 * then tested for overlap on that device; creating and replacing check the whole document and the
 * clip's identity first. A stored clip must already equal its canonical form. Passes are
 * remembered in SceneValidationMemo together with the state they depend on, so later runs can skip
 * work that would give the same answer.
 */
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClipValidator.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "Mirel/Scene/Clips/SceneAnimationClipMessages.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Clips/SceneClipProjectionSupport.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Clips/SceneDeviceClipValidation.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene::SceneDeviceTransformAnimationClipValidator {

namespace {

using DomainCode = SceneDomainFailure::Code;
using TransformClip = SceneDeviceTransformAnimationClip;

constexpr std::string_view kTransformClipSuggestedAction =
    "Choose a supported device animation and retry.";
constexpr std::string_view kTransformClipIdentityOrTimeInvalid =
    "The animation identity or time range is invalid.";
constexpr std::string_view kDeviceMissing = "The animation target device no longer exists.";
constexpr std::string_view kTransformClipOverlap =
    "Device transform animation clips cannot overlap.";
constexpr std::string_view kTransformClipMissing =
    "The device transform animation clip no longer exists.";
constexpr std::string_view kTargetChanged = "An animation clip cannot change its target device.";
constexpr std::string_view kWrongTarget = "The animation clip does not target that device.";
constexpr std::string_view kNotCanonical = "Persisted device transform animation is not canonical.";

// Callers add no return after it: validatedAgainst dereferences the trimmed name right after its
// check, so this has to throw on every path.
[[noreturn]] void fail(std::string_view message) {
    throwClipFailure(DomainCode::invalidAnimationClip, message, true,
                     kTransformClipSuggestedAction);
}

// Has its own code and suggested action, so a clip that is gone can be told apart from a clip that
// is invalid.
[[noreturn]] void failClipMissing() {
    throwClipFailure(DomainCode::animationClipNotFound, kTransformClipMissing, false,
                     kReloadTimelineAction);
}

// Only clips with the same target device compete for time; two devices may move at the same
// moment. The caller passes the snapped range, as that is what will be stored, and names the
// clip's own stored version in excludingClipID so that it does not collide with itself.
template <typename StoredClips>
void ensureNoOverlap(const TransformClip& clip, const SceneClipTimeRange& times,
                     const StoredClips& storedClips,
                     const std::optional<std::string>& excludingClipID) {
    SceneDeviceClipValidation::ensureNoOverlap(
        storedClips,
        [&](const TransformClip& stored) {
            return stored.targetInstanceID == clip.targetInstanceID;
        },
        times, excludingClipID, kTransformClipOverlap);
}

// `storedClips` holds at least every stored clip of the clip's track (more are skipped), as clips
// or as caches.
template <typename StoredClips>
TransformClip validatedAgainst(const TransformClip& clip, const SceneDocument& document,
                               const std::vector<SceneDeviceInstance>& devices,
                               const StoredClips& storedClips,
                               const std::optional<std::string>& excludingClipID) {
    const auto times = SceneDeviceClipValidation::canonicalTimes(
        clip.startTimeSeconds, clip.endTimeSeconds, document.canvas);
    // Unsafe identifiers and an unacceptable time range share one check, so both end in the same
    // message.
    if (!SceneClipText::isSafeIdentifier(clip.id) ||
        !SceneClipText::isSafeIdentifier(clip.targetInstanceID) || !times.acceptable) {
        fail(kTransformClipIdentityOrTimeInvalid);
    }
    const SceneDeviceInstance& device =
        SceneDeviceClipValidation::requireDevice(devices, clip.targetInstanceID, kDeviceMissing);
    // Works on a copy, so fields that are only checked, such as the identifiers and the timing,
    // are returned exactly as given.
    TransformClip result = clip;
    result.startTimeSeconds = times.range.start;
    result.endTimeSeconds = times.range.end;
    auto name = SceneDeviceClipValidation::trimmedName(clip.name);
    if (!name) {
        fail(kAnimationClipNameInvalidMessage);
    }
    result.name = std::move(*name);
    // The device validator is the one place that makes a transform canonical; its rotation
    // normalisation is idempotent, so a stored canonical clip validates to itself bit for bit.
    result.startTransform = SceneDeviceValidator::validatedTransform(device, clip.startTransform);
    result.endTransform = SceneDeviceValidator::validatedTransform(device, clip.endTransform);
    SceneMotionTimingValidator::validate(clip.timing);
    // Comes last, so an overlap is reported only for a clip that has nothing else wrong with it.
    ensureNoOverlap(clip, times.range, storedClips, excludingClipID);
    return result;
}

}  // namespace

// Tests one clip against the cached stored clips. With no excludingClipID, a stored clip with the
// same identifier is an overlap candidate like the others, so a replacement has to pass its own
// identifier.
TransformClip validated(const TransformClip& clip, const SceneDocument& document,
                        const std::optional<std::string>& excludingClipID) {
    // The handle from sharedDevices lives until this full expression ends, and the result is
    // returned by value, so the dereferenced list is valid for the whole call.
    return validatedAgainst(clip, document, *SceneDeviceProjection::sharedDevices(document),
                            SceneClipProjectionSupport::sortedCaches(
                                document, &SceneAnimationClipRecord::cachedDeviceTransformClip,
                                &TransformClip::startTimeSeconds),
                            excludingClipID);
}

// Untyped animation is looked for first, so such a document gets the not-editable message and not
// whatever failure the full validation would meet.
void ensureEditableAnimationPath(const SceneDocument& document) {
    if (SceneDeviceClipValidation::containsUntypedAnimation(document)) {
        fail(kAnimationClipNotEditableMessage);
    }
    SceneAnimationClipValidator::validateDocumentAnimations(document);
}

namespace {

// The transforms are made canonical through the target device, which reads of the device only
// whether it has screen presentations, and all of it when it has: then its stored entry is part of
// what a remembered pass covers.
const JSONValue* targetEntry(std::size_t index, const std::vector<SceneDeviceInstance>& devices,
                             const SceneDocument& document) {
    // One index serves both lists, so devices must follow the order of document.devices, one item
    // per entry. Null means that the pass does not depend on the stored entry, so a later edit of
    // that entry does not by itself call for a new check.
    return devices[index].screenPresentations.empty() ? nullptr : &document.devices[index];
}

const JSONValue* targetEntry(const TransformClip& clip,
                             const std::vector<SceneDeviceInstance>& devices,
                             const SceneDocument& document) {
    const auto index = SceneDeviceClipValidation::deviceIndex(devices, clip.targetInstanceID);
    // An unknown device gives null just as a device without screen presentations does.
    // checkStoredClip calls this only after validation has found the device, so the two cases do
    // not mix there.
    return index ? targetEntry(*index, devices, document) : nullptr;
}

// Whether the clip already passed its own checks on this canvas against its target as stored.
bool hasClipPassed(const std::shared_ptr<const TransformClip>& entry,
                   const std::vector<SceneDeviceInstance>& devices, const SceneDocument& document) {
    const TransformClip& clip = *entry;
    const auto durationFloor = SceneClipTimeRange::durationFloor(
        clip.startTimeSeconds, clip.endTimeSeconds,
        SceneClipTimeRange::minimumLength(document.canvas.frameRate));
    const auto index = SceneDeviceClipValidation::deviceIndex(devices, clip.targetInstanceID);
    // A clip whose target is gone does not count as passed, even if it passed while the device
    // existed. In checkStoredClip this leads to the full check, which reports the missing device.
    return index && SceneValidationMemo::hasClipPassed(entry.get(), document.canvas, durationFloor,
                                                       targetEntry(*index, devices, document));
}

// One stored clip of the sorted `clips` against the devices. A clip that passed its own checks is
// checked again only against the devices and, unless the clip set already passed on this canvas,
// the other clips, in the order the full check would reach them.
void checkStoredClip(const std::shared_ptr<const TransformClip>& entry,
                     const std::vector<const std::shared_ptr<const TransformClip>*>& clips,
                     const std::vector<SceneDeviceInstance>& devices, const SceneDocument& document,
                     bool clipSetPassed) {
    using Memo = SceneValidationMemo;
    const TransformClip& clip = *entry;
    if (hasClipPassed(entry, devices, document)) {
        if (!clipSetPassed) {
            // The snapped range is worked out again because the memo only answers yes or no. The
            // acceptable flag needs no second look, since the clip passed with these times.
            ensureNoOverlap(clip,
                            SceneDeviceClipValidation::canonicalTimes(
                                clip.startTimeSeconds, clip.endTimeSeconds, document.canvas)
                                .range,
                            clips, clip.id);
        }
        return;
    }
    // A canonical clip validates to itself, so a difference means that some stored value was not
    // in canonical form: a stored name of " Intro " comes back as "Intro" and is refused. The
    // clip's own identifier is excluded because the clip is itself in the list and would overlap
    // itself.
    if (validatedAgainst(clip, document, devices, clips, clip.id) != clip) {
        fail(kNotCanonical);
    }
    // Reached only after the comparison above held. The target entry must be chosen the same way
    // here as in hasClipPassed, since that is what the later lookup asks about.
    Memo::recordClipPass(entry, document.canvas, targetEntry(clip, devices, document));
}

}  // namespace

void validateDocumentAnimations(const SceneDocument& document) {
    const auto clips = SceneClipProjectionSupport::sortedCaches(
        document, &SceneAnimationClipRecord::cachedDeviceTransformClip,
        &TransformClip::startTimeSeconds);
    // Returns before the devices are read, so a document without transform clips cannot fail here
    // because of its device list.
    if (clips.empty()) {
        return;
    }
    // Every check but the target's reads only the clips and the canvas timing: once this exact
    // clip set passed on this canvas, those checks pass again, so only the device lookup and the
    // transforms made canonical through the device can fail, in the same clip order.
    using Memo = SceneValidationMemo;
    // A pointer to member: record.*cache gives the record's typed clip, or null when the record
    // holds no device transform clip.
    const auto cache = &SceneAnimationClipRecord::cachedDeviceTransformClip;
    // Stays empty when the memo is not active, which also turns off the remembering step at the
    // end.
    std::optional<Memo::Fingerprint> clipSet;
    bool clipSetPassed = false;
    if (Memo::isActive()) {
        clipSet = SceneClipProjectionSupport::clipSetFingerprint(document, cache);
        clipSetPassed = Memo::hasPassed(Memo::Step::deviceTransformClips, *clipSet);
    }
    const auto devices = SceneDeviceProjection::sharedDevices(document);
    // Clips are visited by start time, so with several bad clips the failure reported is that of
    // the first one in this order.
    for (const std::shared_ptr<const TransformClip>* entry : clips) {
        checkStoredClip(*entry, clips, *devices, document, clipSetPassed);
    }
    // A failing clip throws out of the loop, so a set is remembered only when all its clips
    // passed. The fingerprint is moved out here and must not be read afterwards.
    if (clipSet && !clipSetPassed) {
        SceneClipProjectionSupport::rememberClipSetPass(Memo::Step::deviceTransformClips,
                                                        std::move(*clipSet), document);
    }
}

// Only asks the memo and validates no clip, so false means that a clip is not known to have
// passed, not that it is bad.
bool haveClipsPassedOnCanvas(const SceneDocument& document) {
    const auto cache = &SceneAnimationClipRecord::cachedDeviceTransformClip;
    const bool hasClips = std::any_of(
        document.animationClips.begin(), document.animationClips.end(),
        [&](const SceneAnimationClipRecord& record) { return record.*cache != nullptr; });
    // Answered before the devices are read, so a document without these clips cannot fail on its
    // device list.
    if (!hasClips) {
        return true;
    }
    const auto devices = SceneDeviceProjection::sharedDevices(document);
    return std::all_of(document.animationClips.begin(), document.animationClips.end(),
                       [&](const SceneAnimationClipRecord& record) {
                           const auto& clip = record.*cache;
                           return clip == nullptr || hasClipPassed(clip, *devices, document);
                       });
}

void validateAnimationsTargeting(const SceneDocument& document,
                                 std::span<const std::string_view> targets) {
    const auto cache = &SceneAnimationClipRecord::cachedDeviceTransformClip;
    // The caller read the whole device list already: this reading is the remembered one.
    const auto devices = SceneDeviceProjection::sharedDevices(document);
    // When every targeted clip (if any) already passed against its target as stored, none can
    // fail.
    const bool targetedPassed = std::all_of(
        document.animationClips.begin(), document.animationClips.end(),
        [&](const SceneAnimationClipRecord& record) {
            const auto& clip = record.*cache;
            return clip == nullptr ||
                   !SceneDeviceClipValidation::isTargeted(clip->targetInstanceID, targets) ||
                   hasClipPassed(clip, *devices, document);
        });
    // The sorted list is built only past this point, when at least one targeted clip needs a new
    // check.
    if (targetedPassed) {
        return;
    }
    const auto clips =
        SceneClipProjectionSupport::sortedCaches(document, cache, &TransformClip::startTimeSeconds);
    for (const std::shared_ptr<const TransformClip>* entry : clips) {
        if (SceneDeviceClipValidation::isTargeted((*entry)->targetInstanceID, targets)) {
            // Passing true skips the overlap test for a clip with a remembered pass: a change to a
            // device entry does not move clips in time, and the caller vouches that the clips
            // passed before. A clip without a remembered pass still gets the full check, overlap
            // included.
            checkStoredClip(*entry, clips, *devices, document, true);
        }
    }
}

TransformClip validatedForCreation(const TransformClip& clip, const SceneDocument& document) {
    ensureEditableAnimationPath(document);
    // The identifier is tested before the clip's own content, so a clip that is both a duplicate
    // and malformed is reported as a duplicate.
    if (SceneDeviceClipValidation::isClipIdentityInUse(document, clip.id)) {
        fail(kAnimationClipIdentityInUseMessage);
    }
    // Nothing is excluded from the overlap test, because the new clip has no stored version yet.
    return validated(clip, document, std::nullopt);
}

TransformClip validatedReplacement(const TransformClip& clip, const SceneDocument& document) {
    ensureEditableAnimationPath(document);
    const auto stored = SceneDeviceTransformAnimationProjection::clip(clip.id, document);
    if (!stored) {
        failClipMissing();
    }
    // A replacement is found by its identifier and must stay on its device; moving a clip to
    // another device takes a removal and a creation.
    if (stored->targetInstanceID != clip.targetInstanceID) {
        fail(kTargetChanged);
    }
    // Leaves the stored version out of the overlap test, so a clip at 1 to 3 seconds can be
    // replaced by one at 2 to 4 seconds if no other clip of the device is in the way.
    return validated(clip, document, clip.id);
}

// Needs no separate check of the clip it finds, because the whole document has just been
// validated. The result is a copy, so changing it does not change the document.
TransformClip requireClip(const std::string& clipID, const std::string& targetInstanceID,
                          const SceneDocument& document) {
    ensureEditableAnimationPath(document);
    auto stored = SceneDeviceTransformAnimationProjection::clip(clipID, document);
    if (!stored) {
        failClipMissing();
    }
    if (stored->targetInstanceID != targetInstanceID) {
        fail(kWrongTarget);
    }
    return *stored;
}

}  // namespace mirel::scene::SceneDeviceTransformAnimationClipValidator
