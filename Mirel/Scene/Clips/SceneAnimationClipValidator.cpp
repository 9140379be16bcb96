#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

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

// What the whole-document clip steps read: the typed clip caches, the camera and device
// sections and the canvas timing. A remembered fingerprint holds a copy, which keeps every
// address it compares alive.
struct AnimationInputs {
    std::shared_ptr<const std::vector<SceneAnimationClipRecord>> clips;
    std::vector<JSONValue> cameras;
    std::vector<JSONValue> devices;
};

enum ClipKinds : std::uintptr_t {
    kCameraClips = 1,
    kDeviceClips = 2,
};

std::uintptr_t address(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// The fingerprint of the inputs of the clip checks of the given kinds: their caches (in record
// order, one word per cache kind so a clip cannot pass for one of another kind), their target
// section and the canvas timing.
std::optional<SceneValidationMemo::Fingerprint> clipFingerprint(const SceneDocument& document,
                                                                std::uintptr_t kinds) {
    static_assert(sizeof(std::uintptr_t) == sizeof(std::uint64_t));
    SceneValidationMemo::Fingerprint fingerprint;
    std::vector<std::uintptr_t>& words = fingerprint.words;
    const bool camera = (kinds & kCameraClips) != 0;
    const bool device = (kinds & kDeviceClips) != 0;
    const std::size_t perRecord = (camera ? 1 : 0) + (device ? 3 : 0);
    words.reserve(document.animationClips.size() * perRecord + document.cameras.size() +
                  document.devices.size() + 8);
    // The inputs an edit changes most often come first, so that a fingerprint that differs from
    // a remembered one is told apart within its first words.
    words.push_back(kinds);
    words.push_back(std::bit_cast<std::uint64_t>(document.canvas.duration));
    words.push_back(std::bit_cast<std::uint64_t>(document.canvas.frameRate));
    if ((kinds & kCameraClips) &&
        !SceneValidationMemo::appendSectionIdentity(words, document.cameras)) {
        return std::nullopt;
    }
    if ((kinds & kDeviceClips) &&
        !SceneValidationMemo::appendSectionIdentity(words, document.devices)) {
        return std::nullopt;
    }
    words.push_back(document.animationClips.size());
    // Filled in place: this runs on every clip check of every operation.
    const std::size_t filled = words.size();
    words.resize(filled + document.animationClips.size() * perRecord);
    std::uintptr_t* word = words.data() + filled;
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        if (camera) {
            *word++ = address(record.cachedCameraClip.get());
        }
        if (device) {
            *word++ = address(record.cachedDeviceTransformClip.get());
            *word++ = address(record.cachedDeviceArticulationClip.get());
            *word++ = address(record.cachedDeviceScreenScrollClip.get());
        }
    }
    return fingerprint;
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

void validateDocumentAnimations(const SceneDocument& document) {
    // Every step below reads only the typed clip caches, the camera and device sections and the
    // canvas timing; within a validation scope a step passes once on the same inputs.
    using Memo = SceneValidationMemo;
    using Step = Memo::Step;
    const bool remembering = Memo::isActive();
    std::shared_ptr<const AnimationInputs> holder;
    const auto remember = [&](Step step, std::optional<Memo::Fingerprint> fingerprint) {
        if (!fingerprint) {
            return;
        }
        if (holder == nullptr) {
            holder = std::make_shared<const AnimationInputs>(
                AnimationInputs{SceneClipProjectionSupport::heldClipRecords(document),
                                document.cameras, document.devices});
        }
        fingerprint->holder = holder;
        Memo::recordPass(step, std::move(*fingerprint));
    };
    const auto fingerprint = [&](std::uintptr_t kinds) {
        return remembering ? clipFingerprint(document, kinds) : std::nullopt;
    };

    auto whole = fingerprint(kCameraClips | kDeviceClips);
    if (whole && Memo::hasPassed(Step::documentAnimations, *whole)) {
        return;
    }
    // The identifiers are read from the typed caches alone: the same caches pass again.
    std::optional<Memo::Fingerprint> identities;
    if (remembering) {
        identities = cacheFingerprint(document);
    }
    if (!identities || !Memo::hasPassed(Step::clipIdentities, *identities)) {
        ensureUniqueIdentifiers(document);
        if (identities) {
            SceneClipProjectionSupport::rememberClipSetPass(Step::clipIdentities,
                                                            std::move(*identities), document);
        }
    }
    auto cameraInputs = fingerprint(kCameraClips);
    const auto cameraCache = &SceneAnimationClipRecord::cachedCameraClip;
    std::optional<Memo::Fingerprint> cameraClipSet;
    if (remembering && (!cameraInputs || !Memo::hasPassed(Step::cameraAnimation, *cameraInputs))) {
        cameraClipSet = SceneClipProjectionSupport::clipSetFingerprint(document, cameraCache);
    }
    if (cameraClipSet && Memo::hasPassed(Step::cameraClips, *cameraClipSet)) {
        // These clips passed every other check on this canvas; only a camera lookup can fail, with
        // the same failure for every clip.
        for (const SceneAnimationClipRecord& record : document.animationClips) {
            if (const auto& clip = record.*cameraCache;
                clip && !containsCamera(clip->targetCameraID, document)) {
                fail(kCameraMissing);
            }
        }
        remember(Step::cameraAnimation, std::move(cameraInputs));
    } else if (!cameraInputs || !Memo::hasPassed(Step::cameraAnimation, *cameraInputs)) {
        const auto cameraClips = SceneClipProjectionSupport::sortedCaches(
            document, &SceneAnimationClipRecord::cachedCameraClip,
            &SceneCameraAnimationClip::startTime);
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
        remember(Step::cameraAnimation, std::move(cameraInputs));
    }
    auto deviceInputs = fingerprint(kDeviceClips);
    if (!deviceInputs || !Memo::hasPassed(Step::deviceAnimation, *deviceInputs)) {
        SceneDeviceTransformAnimationClipValidator::validateDocumentAnimations(document);
        SceneDeviceArticulationAnimationClipValidator::validateDocumentAnimations(document);
        SceneDeviceScreenScrollAnimationClipValidator::validateDocumentAnimations(document);
        remember(Step::deviceAnimation, std::move(deviceInputs));
    }
    remember(Step::documentAnimations, std::move(whole));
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
