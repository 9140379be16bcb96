#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraMotionPayloadValidator.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Clips/SceneClipProjectionSupport.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Clips/SceneClipTimeRange.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClipValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene::SceneAnimationClipValidator {

namespace {

using Code = SceneDomainFailure::Code;

constexpr std::string_view kSuggestedAction = "Choose a supported animation range and try again.";
constexpr std::string_view kIdentityOrTimeInvalid =
    "The animation clip has an unsupported identity or time range.";
constexpr std::string_view kCameraMissing = "The target camera does not exist.";
constexpr std::string_view kNameInvalid = "The animation clip name is invalid.";
constexpr std::string_view kEndpointsMismatch =
    "The animation endpoints do not match the target camera.";
constexpr std::string_view kOverlap = "Camera animation clips cannot overlap.";
constexpr std::string_view kOverlapAction = "Move or resize the clip into an empty range.";
constexpr std::string_view kIdentitiesNotUnique =
    "Animation clip identities must be unique across all tracks.";
constexpr std::string_view kTimesNotCanonical = "Persisted animation clip times are not canonical.";
constexpr std::string_view kNotEditable =
    "This project contains animation data Mirel cannot edit safely.";
constexpr std::string_view kIdentityInUse = "An animation clip already uses this identity.";
constexpr std::string_view kClipMissing = "The animation clip no longer exists.";
constexpr std::string_view kClipMissingAction = "Reload the project timeline.";
constexpr std::string_view kWrongCamera =
    "The animation clip does not target the requested camera.";
constexpr std::string_view kCameraChanged = "An animation clip cannot change its target camera.";
constexpr std::string_view kDurationTooShort =
    "The timeline duration must contain every animation clip.";

[[noreturn]] void fail(std::string_view message) {
    throwClipFailure(Code::invalidAnimationClip, message, true, kSuggestedAction);
}

std::uintptr_t address(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// The addresses of every typed cache of every record, in record order.
SceneValidationMemo::Fingerprint cacheFingerprint(const SceneDocument& document) {
    SceneValidationMemo::Fingerprint fingerprint;
    fingerprint.words.resize(document.animationClips.size() * 4);
    std::uintptr_t* word = fingerprint.words.data();
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        *word++ = address(record.cachedCameraClip.get());
        *word++ = address(record.cachedDeviceTransformClip.get());
        *word++ = address(record.cachedDeviceArticulationClip.get());
        *word++ = address(record.cachedDeviceScreenScrollClip.get());
    }
    return fingerprint;
}

void ensureUniqueIdentifiers(const SceneDocument& document) {
    std::vector<std::string_view> identifiers;
    identifiers.reserve(document.animationClips.size());
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        if (const std::string* id = record.typedClipIdentifier()) {
            identifiers.push_back(*id);
        }
    }
    std::sort(identifiers.begin(), identifiers.end());
    if (std::adjacent_find(identifiers.begin(), identifiers.end()) != identifiers.end()) {
        fail(kIdentitiesNotUnique);
    }
}

bool isTypedIdentifierInUse(const std::string& id, const SceneDocument& document) {
    return std::any_of(document.animationClips.begin(), document.animationClips.end(),
                       [&](const SceneAnimationClipRecord& record) {
                           const auto recordID = record.typedClipID();
                           return recordID && *recordID == id;
                       });
}

}  // namespace

bool isSafeIdentifier(std::string_view text) {
    return SceneClipText::isSafeIdentifier(text);
}

bool containsCamera(const std::string& cameraID, const SceneDocument& document) {
    const auto matches = std::count_if(
        document.cameras.begin(), document.cameras.end(), [&](const JSONValue& camera) {
            const JSONObject* object = camera.object();
            const JSONValue* id = object ? object->find("id") : nullptr;
            const std::string* text = id ? id->string() : nullptr;
            return text != nullptr && *text == cameraID;
        });
    return matches == 1;
}

namespace {

// Refuses a range that shares time with another stored clip of the clip's camera.
template <typename StoredClips>
void ensureNoOverlap(const SceneCameraAnimationClip& clip, const SceneClipTimeRange& times,
                     const StoredClips& storedClips,
                     const std::optional<std::string>& excludingClipID) {
    for (const auto& entry : storedClips) {
        const SceneCameraAnimationClip& stored = SceneClipProjectionSupport::clipOf(entry);
        if (stored.targetCameraID != clip.targetCameraID ||
            (excludingClipID && stored.id == *excludingClipID)) {
            continue;
        }
        if (times.overlaps(stored.startTime, stored.endTime)) {
            throwClipFailure(Code::animationClipOverlap, kOverlap, true, kOverlapAction);
        }
    }
}

SceneClipTimeRange canonicalTimes(const SceneCameraAnimationClip& clip,
                                  const SceneDocument& document) {
    return SceneClipTimeRange::canonical(
        clip.startTime, clip.endTime, document.canvas.duration,
        SceneClipTimeRange::minimumLength(document.canvas.frameRate));
}

// `storedClips` holds at least every stored clip of the clip's camera (others are skipped), as
// clips or as caches.
template <typename StoredClips>
SceneCameraAnimationClip validatedAmong(const SceneCameraAnimationClip& clip,
                                        const SceneDocument& document,
                                        const StoredClips& storedClips,
                                        const std::optional<std::string>& excludingClipID) {
    const double duration = document.canvas.duration;
    const double minimum = SceneClipTimeRange::minimumLength(document.canvas.frameRate);
    const SceneClipTimeRange times = canonicalTimes(clip, document);
    if (!isSafeIdentifier(clip.id) || !isSafeIdentifier(clip.targetCameraID) ||
        !times.isAcceptable(duration, minimum)) {
        fail(kIdentityOrTimeInvalid);
    }
    if (!containsCamera(clip.targetCameraID, document)) {
        fail(kCameraMissing);
    }
    if (!SceneClipText::isBoundedText(SceneClipText::trimmedWhitespaceAndNewlines(clip.name),
                                      120)) {
        fail(kNameInvalid);
    }
    if (clip.startState.id != clip.targetCameraID || clip.endState.id != clip.targetCameraID) {
        fail(kEndpointsMismatch);
    }
    SceneCameraAnimationClip result = clip;
    result.startTime = times.start;
    result.endTime = times.end;
    result.startState = SceneCameraSettingsValidator::validated(clip.startState);
    result.endState = SceneCameraSettingsValidator::validated(clip.endState);
    SceneDirectionalLabelAnimationValidator::validated(clip.startLabelsPosition);
    SceneDirectionalLabelAnimationValidator::validated(clip.endLabelsPosition);
    SceneCameraMotionPayloadValidator::validate(result);
    ensureNoOverlap(clip, times, storedClips, excludingClipID);
    return result;
}

}  // namespace

SceneCameraAnimationClip validated(const SceneCameraAnimationClip& clip,
                                   const SceneDocument& document,
                                   const std::optional<std::string>& excludingClipID) {
    return validatedAmong(clip, document,
                          SceneClipProjectionSupport::sortedCaches(
                              document, &SceneAnimationClipRecord::cachedCameraClip,
                              &SceneCameraAnimationClip::startTime),
                          excludingClipID);
}

namespace {

using Memo = SceneValidationMemo;
using Step = Memo::Step;

// The inputs of the last document whose clip checks all passed in a validation scope: the typed
// caches of every record, which `records` keeps alive, the camera and device sections (held, so
// compared by identity) and the canvas timing. A later document is checked again only where its
// inputs differ from these.
struct PassedAnimations {
    static constexpr std::size_t kCachesPerRecord = 4;

    bool passed = false;
    std::vector<std::uintptr_t> caches;  // camera, transform, articulation, screen scroll
    SceneSharedList<SceneAnimationClipRecord> records;
    SceneSharedList<JSONValue> cameras;
    SceneSharedList<JSONValue> devices;
    std::uint64_t duration = 0;  // bit patterns
    std::uint64_t frameRate = 0;
};

// Which inputs of the clip checks differ from the last passing document's; all of them when there
// is none.
struct AnimationChanges {
    bool cameraClips = true;
    bool deviceClips = true;
    bool canvas = true;
    bool cameras = true;
    bool devices = true;
    // When the device section changed only by entries replaced in place: the identifiers those
    // entries had before and have now.
    std::optional<std::vector<std::string_view>> deviceTargets;
};

std::optional<std::string_view> storedIdentifier(const JSONValue& entry) {
    const JSONObject* object = entry.object();
    const JSONValue* id = object == nullptr ? nullptr : object->find("id");
    const std::string* text = id == nullptr ? nullptr : id->string();
    return text == nullptr ? std::nullopt : std::optional<std::string_view>(*text);
}

// `deviceTargets` views the identifiers in `passed` and `document`, which must outlive it.
AnimationChanges changesSince(const PassedAnimations& passed, const SceneDocument& document) {
    AnimationChanges changes;
    if (!passed.passed) {
        return changes;
    }
    changes.canvas = passed.duration != std::bit_cast<std::uint64_t>(document.canvas.duration) ||
                     passed.frameRate != std::bit_cast<std::uint64_t>(document.canvas.frameRate);
    const auto& records = document.animationClips;
    if (passed.records.sharesStorageWith(records)) {
        changes.cameraClips = false;
        changes.deviceClips = false;
    } else if (records.size() * PassedAnimations::kCachesPerRecord == passed.caches.size()) {
        changes.cameraClips = false;
        changes.deviceClips = false;
        const std::uintptr_t* word = passed.caches.data();
        for (const SceneAnimationClipRecord& record : records) {
            changes.cameraClips |= word[0] != address(record.cachedCameraClip.get());
            changes.deviceClips |= word[1] != address(record.cachedDeviceTransformClip.get()) ||
                                   word[2] != address(record.cachedDeviceArticulationClip.get()) ||
                                   word[3] != address(record.cachedDeviceScreenScrollClip.get());
            word += PassedAnimations::kCachesPerRecord;
        }
    }
    changes.cameras = !Memo::isSameSection(passed.cameras, document.cameras);
    if (passed.devices.sharesStorageWith(document.devices)) {
        changes.devices = false;
        changes.deviceTargets.emplace();
    } else if (passed.devices.size() == document.devices.size()) {
        std::vector<std::string_view> targets;
        for (std::size_t index = 0; index < passed.devices.size(); ++index) {
            if (Memo::isSameTree(passed.devices[index], document.devices[index])) {
                continue;
            }
            const auto before = storedIdentifier(passed.devices[index]);
            const auto after = storedIdentifier(document.devices[index]);
            if (!before || !after) {
                return changes;  // every device clip is checked
            }
            targets.push_back(*before);
            targets.push_back(*after);
        }
        changes.devices = !targets.empty();
        changes.deviceTargets = std::move(targets);
    }
    return changes;
}

void rememberPass(PassedAnimations& passed, const SceneDocument& document,
                  const AnimationChanges& changes) {
    if (changes.cameraClips || changes.deviceClips || !passed.passed) {
        passed.caches.resize(document.animationClips.size() * PassedAnimations::kCachesPerRecord);
        std::uintptr_t* word = passed.caches.data();
        for (const SceneAnimationClipRecord& record : document.animationClips) {
            *word++ = address(record.cachedCameraClip.get());
            *word++ = address(record.cachedDeviceTransformClip.get());
            *word++ = address(record.cachedDeviceArticulationClip.get());
            *word++ = address(record.cachedDeviceScreenScrollClip.get());
        }
    }
    passed.records = document.animationClips;
    passed.cameras = document.cameras;
    passed.devices = document.devices;
    passed.duration = std::bit_cast<std::uint64_t>(document.canvas.duration);
    passed.frameRate = std::bit_cast<std::uint64_t>(document.canvas.frameRate);
    passed.passed = true;
}

void ensureUniqueIdentifiersOnce(const SceneDocument& document) {
    // The identifiers are read from the typed caches alone: the same caches pass again.
    std::optional<Memo::Fingerprint> identities;
    if (Memo::isActive()) {
        identities = cacheFingerprint(document);
    }
    if (!identities || !Memo::hasPassed(Step::clipIdentities, *identities)) {
        ensureUniqueIdentifiers(document);
        if (identities) {
            SceneClipProjectionSupport::rememberClipSetPass(Step::clipIdentities,
                                                            std::move(*identities), document);
        }
    }
}

// For camera clips that passed every other check on this canvas: only a camera lookup can fail,
// with the same failure for every clip.
void ensureTargetCamerasExist(const SceneDocument& document) {
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        if (const auto& clip = record.cachedCameraClip;
            clip && !containsCamera(clip->targetCameraID, document)) {
            fail(kCameraMissing);
        }
    }
}

void validateCameraClips(const SceneDocument& document) {
    const auto cameraCache = &SceneAnimationClipRecord::cachedCameraClip;
    std::optional<Memo::Fingerprint> cameraClipSet;
    if (Memo::isActive()) {
        cameraClipSet = SceneClipProjectionSupport::clipSetFingerprint(document, cameraCache);
        if (Memo::hasPassed(Step::cameraClips, *cameraClipSet)) {
            ensureTargetCamerasExist(document);
            return;
        }
    }
    const auto cameraClips = SceneClipProjectionSupport::sortedCaches(
        document, cameraCache, &SceneCameraAnimationClip::startTime);
    for (const std::shared_ptr<const SceneCameraAnimationClip>* cache : cameraClips) {
        const SceneCameraAnimationClip& clip = **cache;
        // A clip that passed its own checks on this canvas is checked again only against the
        // cameras and the other clips, in the order the full check would reach them.
        const auto durationFloor = SceneClipTimeRange::durationFloor(
            clip.startTime, clip.endTime,
            SceneClipTimeRange::minimumLength(document.canvas.frameRate));
        if (Memo::hasClipPassed(cache->get(), document.canvas, durationFloor)) {
            if (!containsCamera(clip.targetCameraID, document)) {
                fail(kCameraMissing);
            }
            ensureNoOverlap(clip, canonicalTimes(clip, document), cameraClips, clip.id);
            continue;
        }
        const SceneCameraAnimationClip canonical =
            validatedAmong(clip, document, cameraClips, clip.id);
        if (canonical.startTime != clip.startTime || canonical.endTime != clip.endTime) {
            fail(kTimesNotCanonical);
        }
        Memo::recordClipPass(*cache, document.canvas);
    }
    if (cameraClipSet) {
        SceneClipProjectionSupport::rememberClipSetPass(Step::cameraClips,
                                                        std::move(*cameraClipSet), document);
    }
}

// For a document that differs from the last passing one only in its canvas: whether every clip
// already passed its own checks on a canvas that reads it as this one does. Then its canonical
// times are the ones the last pass compared, so the checks across clips and against the
// unchanged cameras and devices pass again as well.
bool haveClipsPassedOnCanvas(const SceneDocument& document) {
    const double minimum = SceneClipTimeRange::minimumLength(document.canvas.frameRate);
    const bool camerasPassed = std::all_of(
        document.animationClips.begin(), document.animationClips.end(),
        [&](const SceneAnimationClipRecord& record) {
            const auto& clip = record.cachedCameraClip;
            return clip == nullptr ||
                   Memo::hasClipPassed(
                       clip.get(), document.canvas,
                       SceneClipTimeRange::durationFloor(clip->startTime, clip->endTime, minimum));
        });
    return camerasPassed &&
           SceneDeviceTransformAnimationClipValidator::haveClipsPassedOnCanvas(document) &&
           SceneDeviceArticulationAnimationClipValidator::haveClipsPassedOnCanvas(document) &&
           SceneDeviceScreenScrollAnimationClipValidator::haveClipsPassedOnCanvas(document);
}

bool hasDeviceClips(const SceneDocument& document) {
    return std::any_of(document.animationClips.begin(), document.animationClips.end(),
                       [](const SceneAnimationClipRecord& record) {
                           return record.cachedDeviceTransformClip ||
                                  record.cachedDeviceArticulationClip ||
                                  record.cachedDeviceScreenScrollClip;
                       });
}

}  // namespace

void validateDocumentAnimations(const SceneDocument& document) {
    // The checks read only the typed clip caches, the camera and device sections and the canvas
    // timing. Within a validation scope each part runs again only when what it reads differs from
    // the last document that passed them all; a part whose inputs are the same passes again, so
    // the parts that run fail first in the same order as the full check would.
    PassedAnimations* passed = Memo::slotState<PassedAnimations>(Memo::Slot::passedAnimations);
    const AnimationChanges changes =
        passed == nullptr ? AnimationChanges{} : changesSince(*passed, document);
    const bool onlyCanvas = passed != nullptr && passed->passed && changes.canvas &&
                            !changes.cameraClips && !changes.deviceClips && !changes.cameras &&
                            !changes.devices;
    if (onlyCanvas && haveClipsPassedOnCanvas(document)) {
        rememberPass(*passed, document, changes);
        return;
    }
    if (changes.cameraClips || changes.deviceClips) {
        ensureUniqueIdentifiersOnce(document);
    }
    if (changes.cameraClips || changes.canvas) {
        validateCameraClips(document);
    } else if (changes.cameras) {
        ensureTargetCamerasExist(document);
    }
    if (changes.deviceClips || changes.canvas || (changes.devices && !changes.deviceTargets)) {
        SceneDeviceTransformAnimationClipValidator::validateDocumentAnimations(document);
        SceneDeviceArticulationAnimationClipValidator::validateDocumentAnimations(document);
        SceneDeviceScreenScrollAnimationClipValidator::validateDocumentAnimations(document);
    } else if (changes.devices && hasDeviceClips(document)) {
        // The full check reads the whole device list before any device clip can fail.
        SceneDeviceProjection::sharedDevices(document);
        const std::span<const std::string_view> targets = *changes.deviceTargets;
        SceneDeviceTransformAnimationClipValidator::validateAnimationsTargeting(document, targets);
        SceneDeviceArticulationAnimationClipValidator::validateAnimationsTargeting(document,
                                                                                   targets);
        SceneDeviceScreenScrollAnimationClipValidator::validateAnimationsTargeting(document,
                                                                                   targets);
    }
    if (passed != nullptr) {
        rememberPass(*passed, document, changes);
    }
}

void ensureTypedAnimationPath(const SceneDocument& document) {
    if (!document.animationTracks.empty() ||
        SceneCameraAnimationProjection::containsOpaqueClips(document)) {
        fail(kNotEditable);
    }
    validateDocumentAnimations(document);
}

SceneCameraAnimationClip validatedForCreation(const SceneCameraAnimationClip& clip,
                                              const SceneDocument& document) {
    ensureTypedAnimationPath(document);
    if (isTypedIdentifierInUse(clip.id, document)) {
        fail(kIdentityInUse);
    }
    return validated(clip, document, std::nullopt);
}

SceneCameraAnimationClip requireClip(const std::string& clipID, const std::string& targetCameraID,
                                     const SceneDocument& document) {
    ensureTypedAnimationPath(document);
    auto stored = SceneCameraAnimationProjection::clip(clipID, document);
    if (!stored) {
        throwClipFailure(Code::animationClipNotFound, kClipMissing, false, kClipMissingAction);
    }
    if (stored->targetCameraID != targetCameraID) {
        fail(kWrongCamera);
    }
    return *stored;
}

SceneCameraAnimationClip validatedReplacement(const SceneCameraAnimationClip& clip,
                                              const SceneDocument& document) {
    ensureTypedAnimationPath(document);
    const auto stored = SceneCameraAnimationProjection::clip(clip.id, document);
    if (!stored) {
        throwClipFailure(Code::animationClipNotFound, kClipMissing, false, kClipMissingAction);
    }
    if (stored->targetCameraID != clip.targetCameraID) {
        fail(kCameraChanged);
    }
    return validated(clip, document, clip.id);
}

double validatedTimelineDuration(double duration, const SceneDocument& document) {
    ensureTypedAnimationPath(document);
    double lastEnd = 0;
    bool hasClip = false;
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        if (const auto end = record.typedClipEndTime()) {
            lastEnd = hasClip ? std::max(lastEnd, *end) : *end;
            hasClip = true;
        }
    }
    if (!std::isfinite(duration) || !(duration > 0) || duration > kLongestTimeline ||
        !(lastEnd <= duration + SceneClipTimeRange::kTolerance)) {
        fail(kDurationTooShort);
    }
    return std::max(duration, lastEnd);
}

}  // namespace mirel::scene::SceneAnimationClipValidator
